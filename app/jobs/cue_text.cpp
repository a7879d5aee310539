#include "app/jobs/cue_text.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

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

constexpr const char* kWindows1251Name = "WINDOWS-1251";
constexpr const char* kWindows1252Name = "WINDOWS-1252";

// uchardet's answers that are read as another page. Cue sheets come from Windows rippers,
// so a page with a Windows superset is read as that superset (its extra characters sit where
// the ISO page has control codes). The Cyrillic pages that no ripper writes are what short
// Windows-1251 or -1252 texts are often mistaken for: they leave the choice to the letter
// runs of GuessLegacyCodePage.
struct CodePageAlias {
  std::string_view detected;
  const char* codePage;  // nullptr: no answer
};
constexpr std::array<CodePageAlias, 13> kCodePageAliases = {{
    {"ASCII", nullptr},
    {"UTF-8", nullptr},
    {"MAC-CYRILLIC", nullptr},
    {"IBM855", nullptr},
    {"IBM866", nullptr},
    {"ISO-8859-5", nullptr},
    {"ISO-8859-1", kWindows1252Name},
    {"ISO-8859-9", "WINDOWS-1254"},
    {"TIS-620", "CP874"},
    {"SHIFT_JIS", "CP932"},
    {"BIG5", "CP950"},
    {"EUC-KR", "CP949"},
    {"UHC", "CP949"},
}};

// `bytes` converted from `codePage` to UTF-8, or nothing when iconv does not know the page
// or the bytes are not text of it.
std::optional<std::string> ConvertToUtf8(std::string_view bytes, const std::string& codePage) {
  const iconv_t converter = ::iconv_open("UTF-8", codePage.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
  std::string input(bytes);
  std::string output(bytes.size() * 2 + 16, '\0');
  char* in = input.data();
  std::size_t inLeft = input.size();
  std::size_t done = 0;
  for (;;) {
    char* out = output.data() + done;
    std::size_t outLeft = output.size() - done;
    const std::size_t result = ::iconv(converter, &in, &inLeft, &out, &outLeft);
    done = output.size() - outLeft;
    if (result != static_cast<std::size_t>(-1))
      break;
    if (errno != E2BIG)
      return std::nullopt;  // EILSEQ or EINVAL: not text of this page
    output.resize(output.size() * 2);
  }
  output.resize(done);
  return output;
}

}  // namespace

bool IsLegacyCodePage(CueTextEncoding encoding) {
  return encoding == CueTextEncoding::kWindows1251 || encoding == CueTextEncoding::kWindows1252 ||
         encoding == CueTextEncoding::kOtherCodePage;
}

std::string DetectLegacyCodePage(std::string_view bytes) {
  const std::unique_ptr<uchardet, void (*)(uchardet_t)> detector(uchardet_new(), uchardet_delete);
  if (!detector || uchardet_handle_data(detector.get(), bytes.data(), bytes.size()) != 0)
    return {};
  uchardet_data_end(detector.get());
  const char* found = uchardet_get_charset(detector.get());
  const std::string_view detected = found != nullptr ? found : "";
  if (detected.empty())
    return {};
  for (const CodePageAlias& alias : kCodePageAliases) {
    if (alias.detected == detected)
      return alias.codePage != nullptr ? alias.codePage : "";
  }
  return std::string(detected);
}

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

namespace {

void DecodeLegacyText(std::string_view bytes, CueText& text) {
  std::string codePage = DetectLegacyCodePage(bytes);
  if (codePage != kWindows1251Name && codePage != kWindows1252Name && !codePage.empty()) {
    if (std::optional<std::string> utf8 = ConvertToUtf8(bytes, codePage)) {
      text.encoding = CueTextEncoding::kOtherCodePage;
      text.codePage = std::move(codePage);
      text.utf8 = std::move(*utf8);
      return;
    }
    codePage.clear();
  }
  // Windows-1251 and -1252 keep their own tables: they map every byte, undefined ones
  // included, where iconv would refuse the whole sheet.
  if (codePage.empty())
    text.encoding = GuessLegacyCodePage(bytes);
  else
    text.encoding = codePage == kWindows1251Name ? CueTextEncoding::kWindows1251
                                                 : CueTextEncoding::kWindows1252;
  text.codePage =
      text.encoding == CueTextEncoding::kWindows1251 ? kWindows1251Name : kWindows1252Name;
  text.utf8 = LegacyToUtf8(bytes, text.encoding);
}

}  // namespace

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
    DecodeLegacyText(bytes, text);
  }
  return text;
}

}  // namespace sundrel
