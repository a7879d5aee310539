#include "app/jobs/cue_text.h"

#include <iconv.h>
#include <uchardet/uchardet.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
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
// the ISO page has control codes, which no title holds: read as ISO, "Dumka \x96 Polka" would
// lose its dash). ISO-8859-5 is what uchardet says of some short Windows-1251 texts, whose
// letters lie elsewhere than its own: they are read as Windows-1251 too, which keeps their
// "—" and "№". The Cyrillic pages that no ripper writes are what short Windows-1251 or -1252
// texts are often mistaken for: they leave the choice to the letter runs of
// GuessLegacyCodePage, which reads Cyrillic text as Windows-1251.
struct CodePageAlias {
  std::string_view detected;
  const char* codePage;  // nullptr: no answer
};
constexpr std::array<CodePageAlias, 19> kCodePageAliases = {{
    {"ASCII", nullptr},
    {"UTF-8", nullptr},
    {"MAC-CYRILLIC", nullptr},
    {"IBM855", nullptr},
    {"IBM866", nullptr},
    {"ISO-8859-5", kWindows1251Name},
    {"ISO-8859-1", kWindows1252Name},
    {"ISO-8859-2", "WINDOWS-1250"},
    {"ISO-8859-7", "WINDOWS-1253"},
    {"ISO-8859-8", "WINDOWS-1255"},
    {"ISO-8859-8-I", "WINDOWS-1255"},
    {"ISO-8859-9", "WINDOWS-1254"},
    {"ISO-8859-13", "WINDOWS-1257"},
    {"TIS-620", "CP874"},
    {"ISO-8859-11", "CP874"},
    {"SHIFT_JIS", "CP932"},
    {"BIG5", "CP950"},
    {"EUC-KR", "CP949"},
    {"UHC", "CP949"},
}};

// A byte of a single-byte page that stands for no character.
constexpr char32_t kUnassigned = 0xFFFFFFFF;

// C1 control codes: what an ISO page or an unassigned Windows byte gives, never text.
bool IsControlCode(char32_t c) {
  return c >= 0x80 && c <= 0x9F;
}

void AppendCodePoint(std::u16string& units, char32_t c) {
  if (c < 0x10000) {
    units += static_cast<char16_t>(c);
  } else {
    c -= 0x10000;
    units += static_cast<char16_t>(0xD800 + (c >> 10));
    units += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
  }
}

// Converts 8-bit text byte by byte through `charOf`; bytes it gives no character for
// become U+FFFD and are listed in `unread` with their line (lines end at LF, CR LF or CR).
template <typename CharOf>
std::string ByteTextToUtf8(std::string_view bytes, const CharOf& charOf,
                           std::vector<CueUnreadByte>* unread) {
  std::u16string units;
  units.reserve(bytes.size());
  int line = 1;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const auto byte = static_cast<unsigned char>(bytes[i]);
    const char32_t c = charOf(byte);
    if (c == kUnassigned || IsControlCode(c)) {
      units += u'\uFFFD';
      if (unread != nullptr)
        unread->push_back({line, byte});
    } else {
      AppendCodePoint(units, c);
    }
    if (byte == '\n' || (byte == '\r' && (i + 1 == bytes.size() || bytes[i + 1] != '\n')))
      ++line;
  }
  return Utf16ToUtf8(units);
}

// The characters of a single-byte code page, byte by byte (kUnassigned where iconv has
// none); nothing when iconv does not know the page or the page uses more than one byte for
// some characters.
std::optional<std::array<char32_t, 256>> SingleByteTable(const std::string& codePage) {
  const iconv_t converter = ::iconv_open("UTF-32LE", codePage.c_str());
  if (converter == reinterpret_cast<iconv_t>(-1))
    return std::nullopt;
  const std::unique_ptr<void, int (*)(iconv_t)> closer(converter, ::iconv_close);
  std::array<char32_t, 256> table{};
  for (int value = 0; value < 256; ++value) {
    ::iconv(converter, nullptr, nullptr, nullptr, nullptr);
    char byte = static_cast<char>(value);
    char* in = &byte;
    std::size_t inLeft = 1;
    unsigned char output[16] = {};
    char* out = reinterpret_cast<char*>(output);
    std::size_t outLeft = sizeof output;
    if (::iconv(converter, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1)) {
      if (errno != EILSEQ)
        return std::nullopt;  // EINVAL: the first byte of a longer character
      table[value] = kUnassigned;
      continue;
    }
    // A page that holds a base letter back for a following accent gives it on the flush.
    ::iconv(converter, nullptr, nullptr, &out, &outLeft);
    if (sizeof output - outLeft != 4)
      return std::nullopt;  // several characters for one byte: not a plain table
    table[value] = static_cast<char32_t>(output[0] | (output[1] << 8) | (output[2] << 16) |
                                         (static_cast<char32_t>(output[3]) << 24));
  }
  return table;
}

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

std::string LegacyToUtf8(std::string_view bytes, CueTextEncoding codePage,
                         std::vector<CueUnreadByte>* unread) {
  const bool cyrillic = codePage == CueTextEncoding::kWindows1251;
  return ByteTextToUtf8(
      bytes,
      [cyrillic](unsigned char c) -> char32_t {
        return cyrillic ? Windows1251(c) : Windows1252(c);
      },
      unread);
}

std::vector<std::string> UnreadBytesWarnings(const CueText& text) {
  // A sheet of another page altogether could list every line; the first ones say enough.
  constexpr std::size_t kShown = 10;
  std::vector<std::string> warnings;
  char line[160];
  for (std::size_t i = 0; i < text.unread.size() && i < kShown; ++i) {
    std::snprintf(line, sizeof line, "line %d: byte 0x%02X has no character in %s",
                  text.unread[i].line, text.unread[i].byte, text.codePage.c_str());
    warnings.emplace_back(line);
  }
  if (text.unread.size() > kShown) {
    std::snprintf(line, sizeof line, "%zu more bytes have no character in %s",
                  text.unread.size() - kShown, text.codePage.c_str());
    warnings.emplace_back(line);
  }
  return warnings;
}

namespace {

void DecodeLegacyText(std::string_view bytes, CueText& text) {
  std::string codePage = DetectLegacyCodePage(bytes);
  if (codePage != kWindows1251Name && codePage != kWindows1252Name && !codePage.empty()) {
    // A single-byte page is kept whatever bytes it leaves unassigned: uchardet chose it for
    // the letters around them. A multi-byte page that the bytes break is a wrong guess.
    if (const std::optional<std::array<char32_t, 256>> table = SingleByteTable(codePage)) {
      text.encoding = CueTextEncoding::kOtherCodePage;
      text.codePage = std::move(codePage);
      text.utf8 = ByteTextToUtf8(
          bytes, [&](unsigned char c) { return (*table)[c]; }, &text.unread);
      return;
    }
    if (std::optional<std::string> utf8 = ConvertToUtf8(bytes, codePage)) {
      text.encoding = CueTextEncoding::kOtherCodePage;
      text.codePage = std::move(codePage);
      text.utf8 = std::move(*utf8);
      return;
    }
    codePage.clear();
  }
  // Windows-1251 and -1252 keep their own tables: the guess needs no iconv, and the few
  // bytes they leave unassigned are listed like those of any other page.
  if (codePage.empty())
    text.encoding = GuessLegacyCodePage(bytes);
  else
    text.encoding = codePage == kWindows1251Name ? CueTextEncoding::kWindows1251
                                                 : CueTextEncoding::kWindows1252;
  text.codePage =
      text.encoding == CueTextEncoding::kWindows1251 ? kWindows1251Name : kWindows1252Name;
  text.utf8 = LegacyToUtf8(bytes, text.encoding, &text.unread);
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
