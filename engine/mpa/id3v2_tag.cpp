#include "engine/mpa/id3v2_tag.h"

#include <cstring>

#include "engine/mpa/byte_range.h"

namespace sundrel {

namespace {
// Header and footer share one layout:
//   +0 "ID3" / "3DI"  +3 major  +4 revision  +5 flags  +6 size (4 x 7 bits, synchsafe)
// The size counts neither the header nor the footer.
constexpr std::uint32_t kHeaderSize = 10;
constexpr std::uint8_t kFooterPresent = 0x10;

std::uint64_t SynchsafeSize(const std::uint8_t* p) {
  return (std::uint64_t{p[0] & 0x7Fu} << 21) | ((p[1] & 0x7Fu) << 14) | ((p[2] & 0x7Fu) << 7) |
         (p[3] & 0x7Fu);
}
}  // namespace

std::unique_ptr<CID3V2Tag> CID3V2Tag::Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                           std::uint64_t end) {
  std::optional<std::uint64_t> at =
      appended ? TailOffset(begin, end, kHeaderSize)
               : (RangeHolds(begin, end, kHeaderSize) ? std::optional(begin) : std::nullopt);
  if (!at)
    return nullptr;
  std::uint64_t pos = *at;
  const std::uint8_t* bytes = stream->ReadBytes(kHeaderSize, pos, false, appended);
  if (std::memcmp(bytes, appended ? "3DI" : "ID3", 3) != 0)
    return nullptr;
  float version = 2.0f + bytes[3] * 0.1f + bytes[4] * 0.01f;
  std::uint64_t length = SynchsafeSize(bytes + 6) + kHeaderSize;
  if ((bytes[5] & kFooterPresent) != 0)
    length += kHeaderSize;
  if (!RangeHolds(begin, end, length))
    return nullptr;

  std::uint64_t offset = *at;
  if (appended) {
    // The footer repeats the header, so a tag found from its end must also start with
    // one; a stray "3DI" would otherwise swallow the end of the audio.
    offset = end - length;
    std::uint64_t headerPos = offset;
    if (std::memcmp(stream->ReadBytes(3, headerPos, false, true), "ID3", 3) != 0)
      return nullptr;
  }
  return std::unique_ptr<CID3V2Tag>(new CID3V2Tag(stream, offset, length, appended, version));
}

}  // namespace sundrel
