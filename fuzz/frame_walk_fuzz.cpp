// Arbitrary bytes as an MPEG audio file: opening it, walking its frames forward to the
// end and backward a few steps must never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <vector>

#include "engine/mpa/mpa_header.h"
#include "engine/mpa/mpa_source.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  if (size >= 4) {
    CMPAException::ErrorID error = CMPAException::EndOfFile;
    if (std::optional<CMPAHeader> header = CMPAHeader::TryParse(data, &error)) {
      (void)header->frameLength();
      (void)header->vbrTagOffset();
    }
  }
  try {
    CMPASource source(
        std::make_unique<CMPAMemoryStream>(std::vector<std::uint8_t>(data, data + size)));
    std::optional<std::uint64_t> previous;
    for (auto f = source.LocateFrame(FrameSearch::First); f;
         f = source.LocateFrame(FrameSearch::Next, &*f)) {
      // The walk moves forward and stays inside the audio range. (A frame may begin up to
      // 3 bytes before the end of the one before it: the tolerance for a wrong length.)
      if ((previous && f->offset <= *previous) || f->offset < source.GetAudioBegin() ||
          f->EndOffset() > source.GetAudioEnd())
        __builtin_trap();
      previous = f->offset;
    }
    auto f = source.LocateFrame(FrameSearch::Last);
    for (int i = 0; f && i < 8; ++i) {
      if (f->offset < source.GetAudioBegin() || f->EndOffset() > source.GetAudioEnd())
        __builtin_trap();
      auto before = source.LocateFrame(FrameSearch::Previous, &*f);
      if (before && before->offset >= f->offset)
        __builtin_trap();
      f = before;
    }
    if (size > 0)
      (void)source.LocateFrame(FrameSearch::Resync, nullptr, data[0] * 7u);
  } catch (const CMPAException&) {
  } catch (const std::exception&) {
  }
  return 0;
}
