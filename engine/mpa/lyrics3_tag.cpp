/*
 * Finds a Lyrics3 tag that ends where the audio range ends, by reading its nine-byte end marker
 * backwards. A "LYRICS200" marker leads to the six size digits in front of it, and those digits
 * place the tag's start. A "LYRICSEND" marker leads to a search for "LYRICSBEGIN" in the bytes
 * before it. Each derived offset goes through TailOffset against the range, and an empty result
 * ends the search with nullptr.
 */
#include "engine/mpa/lyrics3_tag.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/mpa/byte_range.h"
#include "engine/mpa/mpa_exception.h"

namespace sundrel {

namespace {
// v2: "LYRICSBEGIN" fields, 6 ASCII digits giving the size of everything before them,
// "LYRICS200". v1: "LYRICSBEGIN", at most 5100 bytes of lyrics, "LYRICSEND".
constexpr std::uint32_t kMarkerSize = 9;
constexpr std::uint32_t kSizeDigits = 6;
constexpr std::string_view kBegin = "LYRICSBEGIN";
constexpr std::uint64_t kMaxV1Lyrics = 5100;
}  // namespace

std::unique_ptr<CLyrics3Tag> CLyrics3Tag::Find(CMPAStream* stream, bool appended,
                                               std::uint64_t begin, std::uint64_t end) {
  // Prepended tags are never looked for.
  if (!appended)
    return nullptr;
  std::optional<std::uint64_t> marker = TailOffset(begin, end, kMarkerSize);
  if (!marker)
    return nullptr;
  std::uint64_t pos = *marker;
  // A reverse read with advance off, so pos is only used as the read position.
  const std::uint8_t* bytes = stream->ReadBytes(kMarkerSize, pos, false, true);

  if (std::memcmp(bytes, "LYRICS200", kMarkerSize) == 0) {
    std::optional<std::uint64_t> digitsAt = TailOffset(begin, *marker, kSizeDigits);
    if (!digitsAt)
      return nullptr;
    pos = *digitsAt;
    const std::uint8_t* digits = stream->ReadBytes(kSizeDigits, pos, false, true);
    std::uint64_t size = 0;
    // Digits "001234" give a size of 1234 and a tag length of 1234 + 6 + 9 = 1249. A non-digit
    // means there is no v2 tag here.
    for (std::uint32_t i = 0; i < kSizeDigits; ++i) {
      if (digits[i] < '0' || digits[i] > '9')
        return nullptr;
      size = size * 10 + (digits[i] - '0');
    }
    // The size counts everything from "LYRICSBEGIN" up to the digits, so the tag starts that many
    // bytes before them.
    std::optional<std::uint64_t> offset = TailOffset(begin, *digitsAt, size);
    if (!offset)
      return nullptr;
    return std::unique_ptr<CLyrics3Tag>(
        new CLyrics3Tag(stream, *offset, size + kSizeDigits + kMarkerSize, true, 2.0f));
  }

  if (std::memcmp(bytes, "LYRICSEND", kMarkerSize) != 0)
    return nullptr;
  // The start marker lies at most 5100 bytes of lyrics (plus itself) before the end one.
  std::uint64_t window = std::min(*marker - begin, kMaxV1Lyrics + kBegin.size());
  std::uint64_t from = *marker - window;
  // Fewer than 11 bytes cannot hold the start marker, so the code falls through to the throw.
  if (window >= kBegin.size()) {
    pos = from;
    const auto* text = reinterpret_cast<const char*>(
        stream->ReadBytes(static_cast<std::uint32_t>(window), pos, false, true));
    std::string_view haystack(text, window);
    std::size_t found = haystack.find(kBegin);
    if (found != std::string_view::npos) {
      std::uint64_t offset = from + found;
      return std::unique_ptr<CLyrics3Tag>(
          new CLyrics3Tag(stream, offset, *marker - offset + kMarkerSize, true, 1.0f));
    }
  }
  // An end marker without a start marker is reported as damage, not as "no tag".
  throw CMPAException(CMPAException::CorruptLyricsTag);
}

}  // namespace sundrel
