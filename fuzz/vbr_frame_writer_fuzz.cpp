// The output toolkit on the bytes of a source's first frames, which come from outside: a
// copied VBR frame is patched, a fresh one and a silent frame are built from a frame, and
// counts are read back. Nothing may read or write outside the frame.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/mpa/mpa_header.h"
#include "engine/tasks/silent_frame.h"
#include "engine/tasks/toc_builder.h"
#include "engine/tasks/vbr_frame_writer.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 6)
    return 0;
  // The first two bytes choose the signature's place and a few output facts; the rest is
  // the frame.
  const std::uint32_t signatureOffset = data[0];
  const std::uint8_t choice = data[1];
  std::vector<std::uint8_t> frame(data + 2, data + size);

  sundrel::CTocBuilder toc;
  toc.AddFrames(choice, 417);
  toc.Skip(choice & 7);
  toc.AddSpan(choice >> 2, 1000);
  sundrel::COutputVBRInfo info;
  info.frames = toc.Frames() + ((choice & 0x80) ? (1ull << 32) : 0);
  info.bytes = toc.Bytes() + ((choice & 0x40) ? (1ull << 33) : 0);
  info.toc = (choice & 1) ? &toc : nullptr;
  info.keepEncoderDelay = choice & 2;
  info.keepEncoderPadding = choice & 4;
  if (choice & 8)
    info.paddingValue = choice * 37u;
  if (choice & 16)
    info.infoSignature = (choice & 32) != 0;
  info.vbriExtraBytes = choice;

  for (sundrel::VBRFrameKind kind : {sundrel::VBRFrameKind::Xing, sundrel::VBRFrameKind::VBRI}) {
    std::vector<std::uint8_t> copy = frame;
    sundrel::PatchVBRFrame(copy, kind, signatureOffset, info);
    sundrel::ReadVBRFrameCounts(copy, kind, signatureOffset);
    sundrel::ReadVBRFrameCounts(frame, kind, signatureOffset);
  }

  if (const std::optional<sundrel::CMPAHeader> header =
          sundrel::CMPAHeader::TryParse(frame.data())) {
    sundrel::BuildSilentFrame(frame, *header);
    std::vector<std::uint8_t> fresh = frame;
    fresh.resize(header->frameLength());
    sundrel::BuildFreshVBRFrame(fresh, *header, choice & 1, info.frames, info.bytes);
  }
  return 0;
}
