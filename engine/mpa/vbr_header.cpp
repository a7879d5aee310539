#include "engine/mpa/vbr_header.h"

#include <algorithm>
#include <cstring>

#include "engine/mpa/mpa_frame.h"
#include "engine/mpa/vbri_header.h"
#include "engine/mpa/xing_header.h"

namespace sundrel {

namespace {
// The scanning search never looks at or beyond this file offset.
constexpr std::uint64_t kScanLimit = 3000;
constexpr std::uint32_t kSignatureSize = 4;

// Where a Xing/Info signature starts when nothing but the side information precedes it;
// a CRC-protected frame has it 2 bytes later, which only the scanning search finds.
std::uint64_t FixedXingOffset(const CMPAFrameRef& frame) {
  return frame.offset + 4 + frame.header.sideInfoSize();
}

bool StreamHolds(CMPAStream* stream, std::uint64_t pos, std::uint64_t count) {
  std::uint64_t size = stream->GetSize();
  return pos <= size && size - pos >= count;
}

bool SignatureAt(CMPAStream* stream, std::uint64_t pos, const char* signature) {
  if (!StreamHolds(stream, pos, kSignatureSize))
    return false;
  return std::memcmp(stream->ReadBytes(kSignatureSize, pos, false), signature, kSignatureSize) == 0;
}

bool XingSignatureAt(CMPAStream* stream, std::uint64_t pos) {
  return SignatureAt(stream, pos, "Xing") || SignatureAt(stream, pos, "Info");
}

std::unique_ptr<CVBRHeader> FindVBRI(const CMPAFrameRef& frame) {
  std::uint64_t pos = frame.offset + CVBRIHeader::kFramePos;
  if (!SignatureAt(frame.stream, pos, "VBRI"))
    return nullptr;
  return CVBRIHeader::Read(frame.stream, pos, frame.header);
}
}  // namespace

std::unique_ptr<CVBRHeader> CVBRHeader::FindFixed(const CMPAFrameRef& frame) {
  if (frame.stream == nullptr)
    return nullptr;
  std::uint64_t pos = FixedXingOffset(frame);
  if (XingSignatureAt(frame.stream, pos))
    return CXINGHeader::Read(frame.stream, pos);
  return FindVBRI(frame);
}

std::unique_ptr<CVBRHeader> CVBRHeader::FindScanning(const CMPAFrameRef& frame) {
  if (frame.stream == nullptr)
    return nullptr;
  // A signature is only taken when it lies wholly inside this frame (one in the next
  // frame's audio is not this frame's header) and starts below the scan limit.
  std::uint64_t from = FixedXingOffset(frame);
  std::uint64_t to = std::min(frame.offset + frame.frameLength, frame.stream->GetSize());
  to = std::min(to, kScanLimit - 1 + kSignatureSize);
  if (from < to && to - from >= kSignatureSize) {
    std::uint64_t pos = from;
    const std::uint8_t* bytes =
        frame.stream->ReadBytes(static_cast<std::uint32_t>(to - from), pos, false);
    for (std::uint64_t i = 0; i + kSignatureSize <= to - from; ++i) {
      if (CXINGHeader::IsSignature(bytes + i))
        return CXINGHeader::Read(frame.stream, from + i);
    }
  }
  return FindVBRI(frame);
}

}  // namespace sundrel
