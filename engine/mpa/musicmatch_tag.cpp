#include "engine/mpa/musicmatch_tag.h"

#include <cstring>
#include <stdexcept>
#include <string_view>

#include "engine/mpa/byte_range.h"
#include "engine/mpa/version_text.h"

namespace sundrel {

namespace {
// From the end of the file inwards:
//   footer (48): "Brava Software Inc." padded with spaces to 32, version text (4), spaces
//   data offsets (20): image extension, image binary, unused, version information, audio
//                      metadata; little-endian, relative to the tag's start
//   audio metadata (7868 bytes up to version 3.0; 7936, 8004 or 8132 after)
//   version information (256), starting "18273645"
//   image extension, image binary and unused space, between the two offsets
//   optional header (256), starting "18273645"
constexpr std::uint32_t kFooterSize = 48;
constexpr std::string_view kSignature = "Brava Software Inc.             ";
constexpr std::uint32_t kVersionPos = 32;  // inside the footer
constexpr std::uint32_t kVersionLength = 4;
constexpr std::uint64_t kImageExtensionBack = 68;  // from the end
constexpr std::uint64_t kVersionInfoOffsetBack = 56;
constexpr std::uint64_t kVersionInfoSize = 256;
constexpr std::uint64_t kDataOffsetsSize = 20;
constexpr std::uint64_t kHeaderSize = 256;
constexpr std::string_view kBlockMark = "18273645";
constexpr std::uint64_t kOldMetadataSize = 7868;
constexpr std::uint64_t kMetadataSizes[] = {7936, 8004, 8132};
// Version information, data offsets and footer, besides the metadata and images.
constexpr std::uint64_t kFixedSize = kVersionInfoSize + kDataOffsetsSize + kFooterSize;

bool BlockMarkAt(CMPAStream* stream, std::uint64_t pos) {
  const std::uint8_t* bytes = stream->ReadBytes(kBlockMark.size(), pos, false, true);
  return std::memcmp(bytes, kBlockMark.data(), kBlockMark.size()) == 0;
}
}  // namespace

std::unique_ptr<CMusicMatchTag> CMusicMatchTag::Find(CMPAStream* stream, bool appended,
                                                     std::uint64_t begin, std::uint64_t end) {
  if (!appended)
    return nullptr;
  std::optional<std::uint64_t> footer = TailOffset(begin, end, kFooterSize);
  if (!footer || !RangeHolds(begin, end, kImageExtensionBack))
    return nullptr;
  std::uint64_t pos = *footer;
  const std::uint8_t* bytes = stream->ReadBytes(kFooterSize, pos, false, true);
  if (std::memcmp(bytes, kSignature.data(), kSignature.size()) != 0)
    return nullptr;
  std::optional<VersionText> version = ParseVersionText(
      std::string_view(reinterpret_cast<const char*>(bytes) + kVersionPos, kVersionLength));
  float versionValue = version ? version->value : 0.0f;

  pos = end - kImageExtensionBack;
  std::uint32_t imageExtension = stream->ReadLittleEndian(4, pos, false);
  pos = end - kVersionInfoOffsetBack;
  std::uint32_t versionInfo = stream->ReadLittleEndian(4, pos, false);

  std::uint64_t metadataSize = kOldMetadataSize;
  if (versionValue > 3.0f) {
    metadataSize = 0;
    for (std::uint64_t size : kMetadataSizes) {
      std::optional<std::uint64_t> mark = TailOffset(begin, end, kFixedSize + size);
      if (mark && BlockMarkAt(stream, *mark)) {
        metadataSize = size;
        break;
      }
    }
    if (metadataSize == 0)
      throw std::runtime_error("MusicMatch tag of '" + stream->GetFilename() +
                               "': its version information block was not found");
  }

  // The images lie between the two offsets; reversed offsets mean a damaged tag.
  if (versionInfo < imageExtension)
    return nullptr;
  std::uint64_t length = metadataSize + (versionInfo - imageExtension) + kFixedSize;
  std::optional<std::uint64_t> offset = TailOffset(begin, end, length);
  if (!offset)
    return nullptr;
  std::optional<std::uint64_t> header = TailOffset(begin, *offset, kHeaderSize);
  if (header && BlockMarkAt(stream, *header)) {
    offset = header;
    length += kHeaderSize;
  }
  return std::unique_ptr<CMusicMatchTag>(
      new CMusicMatchTag(stream, *offset, length, true, versionValue));
}

}  // namespace sundrel
