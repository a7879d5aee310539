#include "app/jobs/cue_text.h"

#include <array>
#include <cstddef>
#include <cstdint>

#include "app/jobs/utf_text.h"

namespace sundrel {

namespace {

// Bytes 0x80-0xBF of Windows-1251; 0xC0-0xFF are U+0410-U+044F in order. The one unassigned
// byte (0x98) keeps its C1 control code, as Latin-1 has it.
constexpr std::array<char16_t, 64> kWindows1251High = {
    0x0402, 0x0403, 0x201A, 0x0453, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x20AC, 0x2030, 0x0409, 0x2039, 0x040A, 0x040C, 0x040B, 0x040F,  // 88
    0x0452, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x0098, 0x2122, 0x0459, 0x203A, 0x045A, 0x045C, 0x045B, 0x045F,  // 98
    0x00A0, 0x040E, 0x045E, 0x0408, 0x00A4, 0x0490, 0x00A6, 0x00A7,  // A0
    0x0401, 0x00A9, 0x0404, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x0407,  // A8
    0x00B0, 0x00B1, 0x0406, 0x0456, 0x0491, 0x00B5, 0x00B6, 0x00B7,  // B0
    0x0451, 0x2116, 0x0454, 0x00BB, 0x0458, 0x0405, 0x0455, 0x0457,  // B8
};

// Bytes 0x80-0x9F of Windows-1252; 0xA0-0xFF are Latin-1. Unassigned bytes keep their C1
// control codes.
constexpr std::array<char16_t, 32> kWindows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98
};

char16_t Windows1251(unsigned char byte) {
  if (byte < 0x80)
    return byte;
  if (byte < 0xC0)
    return kWindows1251High[byte - 0x80];
  return static_cast<char16_t>(0x0410 + (byte - 0xC0));
}

char16_t Windows1252(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0)
    return kWindows1252High[byte - 0x80];
  return byte;
}

std::string Utf16BytesToUtf8(std::string_view bytes, bool bigEndian) {
  std::u16string units;
  units.reserve(bytes.size() / 2);
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    units += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
  }
  return Utf16ToUtf8(units);
}

bool IsWellFormedUtf8(std::string_view bytes) {
  for (unsigned char c : bytes) {
    if (c >= 0x80)
      return ValidUtf8(bytes) == bytes;
  }
  return true;
}

bool StartsWith(std::string_view bytes, std::string_view prefix) {
  return bytes.substr(0, prefix.size()) == prefix;
}

}  // namespace

CueTextEncoding GuessLegacyCodePage(std::string_view bytes) {
  // Cyrillic words are runs of bytes 0xC0-0xFF (and 0xA8/0xB8, the two forms of "Yo") in
  // Windows-1251; in Western text the same bytes are accented letters that mostly stand
  // alone between ASCII letters. So most high letters sitting next to another means Cyrillic.
  auto isHighLetter = [](unsigned char c) { return c >= 0xC0 || c == 0xA8 || c == 0xB8; };
  std::size_t letters = 0;
  std::size_t neighbours = 0;
  bool previousHigh = false;
  for (unsigned char c : bytes) {
    const bool high = isHighLetter(c);
    if (high) {
      ++letters;
      if (previousHigh)
        ++neighbours;
    }
    previousHigh = high;
  }
  return letters >= 2 && neighbours * 2 >= letters ? CueTextEncoding::kWindows1251
                                                   : CueTextEncoding::kWindows1252;
}

std::string LegacyToUtf8(std::string_view bytes, CueTextEncoding codePage) {
  std::u16string units;
  units.reserve(bytes.size());
  for (unsigned char c : bytes)
    units += codePage == CueTextEncoding::kWindows1251 ? Windows1251(c) : Windows1252(c);
  return Utf16ToUtf8(units);
}

CueText DecodeCueText(std::string_view bytes) {
  using namespace std::string_view_literals;
  CueText text;
  if (StartsWith(bytes, "\x00\x00\xFE\xFF"sv) || StartsWith(bytes, "\xFF\xFE\x00\x00"sv)) {
    text.encoding = CueTextEncoding::kUnsupported;
  } else if (StartsWith(bytes, "\xFE\xFF"sv)) {
    text.encoding = CueTextEncoding::kUtf16BigEndian;
    text.utf8 = Utf16BytesToUtf8(bytes.substr(2), true);
  } else if (StartsWith(bytes, "\xFF\xFE"sv)) {
    text.encoding = CueTextEncoding::kUtf16LittleEndian;
    text.utf8 = Utf16BytesToUtf8(bytes.substr(2), false);
  } else if (StartsWith(bytes, "\xEF\xBB\xBF"sv)) {
    text.encoding = CueTextEncoding::kUtf8WithBom;
    text.utf8 = ValidUtf8(bytes.substr(3));
  } else if (IsWellFormedUtf8(bytes)) {
    text.encoding = CueTextEncoding::kUtf8;
    text.utf8 = std::string(bytes);
  } else {
    text.encoding = GuessLegacyCodePage(bytes);
    text.utf8 = LegacyToUtf8(bytes, text.encoding);
  }
  return text;
}

}  // namespace sundrel
