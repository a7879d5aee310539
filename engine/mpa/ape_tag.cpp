#include "engine/mpa/ape_tag.h"

#include <cstring>

#include "engine/mpa/byte_range.h"

namespace sundrel {

namespace {
// Header and footer share one 32-byte layout, numbers little-endian:
//   +0 "APETAGEX"  +8 version (1000, 2000)  +12 tag size  +16 item count  +20 flags
//   +24 reserved
// The tag size counts the items and the footer but not the header.
constexpr std::uint32_t kBlockSize = 32;
constexpr std::uint32_t kHeaderPresent = 0x80000000u;
constexpr std::uint32_t kVersion1 = 1000;

std::uint32_t LittleEndian32(const std::uint8_t* p) {
  return p[0] | (p[1] << 8) | (p[2] << 16) | (std::uint32_t{p[3]} << 24);
}
}  // namespace

std::unique_ptr<CAPETag> CAPETag::Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                       std::uint64_t end) {
  std::optional<std::uint64_t> at =
      appended ? TailOffset(begin, end, kBlockSize)
               : (RangeHolds(begin, end, kBlockSize) ? std::optional(begin) : std::nullopt);
  if (!at)
    return nullptr;
  std::uint64_t pos = *at;
  const std::uint8_t* bytes = stream->ReadBytes(kBlockSize, pos, false, appended);
  if (std::memcmp(bytes, "APETAGEX", 8) != 0)
    return nullptr;
  std::uint32_t versionValue = LittleEndian32(bytes + 8);
  std::uint32_t size = LittleEndian32(bytes + 12);
  std::uint32_t flags = LittleEndian32(bytes + 20);
  // A size below the footer's own would place the tag's start behind its footer.
  if (size < kBlockSize)
    return nullptr;
  std::uint64_t length = size;
  if (versionValue > kVersion1 && (flags & kHeaderPresent) != 0)
    length += kBlockSize;
  if (!RangeHolds(begin, end, length))
    return nullptr;
  std::uint64_t offset = appended ? end - length : *at;
  float version = static_cast<float>(versionValue / 1000.0);
  return std::unique_ptr<CAPETag>(new CAPETag(stream, offset, length, appended, version));
}

}  // namespace sundrel
