#include "engine/mpa/id3v1_tag.h"

#include <cstring>

#include "engine/mpa/byte_range.h"

namespace sundrel {

namespace {
constexpr std::uint32_t kSize = 128;
// A zero at 125 followed by a non-zero byte: the comment's last byte is a track number.
constexpr std::size_t kTrackMarkerPos = 125;
constexpr std::size_t kTrackPos = 126;
}  // namespace

std::unique_ptr<CID3V1Tag> CID3V1Tag::Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                           std::uint64_t end) {
  if (!appended)
    return nullptr;
  std::optional<std::uint64_t> offset = TailOffset(begin, end, kSize);
  if (!offset)
    return nullptr;
  std::uint64_t pos = *offset;
  const std::uint8_t* bytes = stream->ReadBytes(kSize, pos, false, true);
  if (std::memcmp(bytes, "TAG", 3) != 0)
    return nullptr;
  float version = (bytes[kTrackMarkerPos] == 0 && bytes[kTrackPos] != 0) ? 1.1f : 1.0f;
  return std::unique_ptr<CID3V1Tag>(new CID3V1Tag(stream, *offset, kSize, true, version));
}

}  // namespace sundrel
