#include "engine/mpa/lame_tag.h"

#include <stdexcept>
#include <string_view>

#include "engine/mpa/version_text.h"

namespace sundrel {

namespace {
constexpr std::uint32_t kOldTextSize = 20;
constexpr std::uint32_t kTextSize = 9;
constexpr std::uint32_t kMinTextLength = 8;
constexpr std::uint32_t kVersionPos = 4;  // after "LAME"
constexpr std::uint32_t kRevisionPos = 9;
constexpr std::uint32_t kLowpassPos = 10;
constexpr std::uint32_t kBitratePos = 20;
// The long form starts with LAME 3.90.
constexpr int kLongFormMinor = 90;

// Encoder texts are 8-bit; they are taken as Latin-1, which maps every byte to a
// character, and stored as UTF-8. The text ends at the first zero byte.
std::string Latin1ToUtf8(const std::uint8_t* bytes, std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count && bytes[i] != 0; ++i) {
    if (bytes[i] < 0x80) {
      text += static_cast<char>(bytes[i]);
    } else {
      text += static_cast<char>(0xC0 | (bytes[i] >> 6));
      text += static_cast<char>(0x80 | (bytes[i] & 0x3F));
    }
  }
  return text;
}

bool IsLongForm(const VersionText& version) {
  // "3.9" means 3.90; "3.100" came after "3.99".
  int minor = version.minorDigits == 1 ? version.minor * 10 : version.minor;
  return version.major > 3 || (version.major == 3 && minor >= kLongFormMinor);
}
}  // namespace

CLAMETag::CLAMETag(CMPAStream* stream, std::uint64_t offset)
    : CTag(stream, offset, 0, true, 0.0f, "LAME") {}

std::unique_ptr<CLAMETag> CLAMETag::Read(CMPAStream* stream, std::uint64_t offset) {
  std::unique_ptr<CLAMETag> tag(new CLAMETag(stream, offset));
  std::uint64_t pos = offset;
  const std::uint8_t* bytes = stream->ReadBytes(kOldTextSize, pos, false);
  std::string_view raw(reinterpret_cast<const char*>(bytes), kOldTextSize);
  std::optional<VersionText> version = ParseVersionText(raw.substr(kVersionPos));
  if (version) {
    tag->majorVersion_ = version->major;
    tag->minorVersion_ = version->minor;
    tag->version_ = version->value;
  }

  if (!version || !IsLongForm(*version)) {
    tag->encoder_ = Latin1ToUtf8(bytes, kOldTextSize);
    tag->oldFormat_ = true;
    return tag;
  }

  std::string text = Latin1ToUtf8(bytes, kTextSize);
  if (text.size() < kMinTextLength)
    throw std::invalid_argument("LAME tag: encoder text shorter than 8 characters");
  if (text.size() > kMinTextLength && text[kMinTextLength] == '.')
    text.erase(kMinTextLength, 1);
  tag->encoder_ = std::move(text);

  pos = offset;
  bytes = stream->ReadBytes(kBitratePos + 1, pos, false);
  tag->revision_ = bytes[kRevisionPos] >> 4;
  tag->vbrMethod_ = bytes[kRevisionPos] & 0x0F;
  tag->lowpass_ = bytes[kLowpassPos] * 100u;
  tag->bitrate_ = bytes[kBitratePos];

  if (offset <= stream->GetSize() && stream->GetSize() - offset >= kTagSize) {
    pos = offset;
    bytes = stream->ReadBytes(kTagSize, pos, false);
    const std::uint8_t* delay = bytes + kDelayPaddingPos;
    tag->encoderDelay_ = (delay[0] << 4) | (delay[1] >> 4);
    tag->encoderPadding_ = ((delay[1] & 0x0Fu) << 8) | delay[2];
    const std::uint8_t* length = bytes + kMusicLengthPos;
    tag->musicLength_ =
        (std::uint32_t{length[0]} << 24) | (length[1] << 16) | (length[2] << 8) | length[3];
    tag->musicCRC_ =
        static_cast<std::uint16_t>((bytes[kMusicCRCPos] << 8) | bytes[kMusicCRCPos + 1]);
    tag->tagCRC_ = static_cast<std::uint16_t>((bytes[kTagCRCPos] << 8) | bytes[kTagCRCPos + 1]);
    tag->extended_ = true;
  }
  return tag;
}

}  // namespace sundrel
