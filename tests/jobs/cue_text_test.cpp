// Encodings of cue sheets: byte-order marks, UTF-8 without a mark, legacy 8-bit code pages.
#include <gtest/gtest.h>

#include <string>

#include "app/jobs/cue_text.h"
#include "app/jobs/utf_text.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

std::string ReadCorpus(const std::string& name) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::CorpusDir() / name);
  return std::string(bytes.begin(), bytes.end());
}

std::string Utf16Bytes(const std::string& utf8, bool bigEndian) {
  std::string bytes = bigEndian ? "\xFE\xFF" : "\xFF\xFE";
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    const char high = static_cast<char>(unit >> 8);
    const char low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

TEST(CueText, ByteOrderMarksDecideTheEncoding) {
  const std::string utf8 = ReadCorpus("flacon/ru_utf8.cue");
  struct Case {
    std::string bytes;
    CueTextEncoding encoding;
  };
  const Case cases[] = {
      {utf8, CueTextEncoding::kUtf8},
      {ReadCorpus("flacon/ru_utf8_BOM.cue"), CueTextEncoding::kUtf8WithBom},
      {Utf16Bytes(utf8, false), CueTextEncoding::kUtf16LittleEndian},
      {Utf16Bytes(utf8, true), CueTextEncoding::kUtf16BigEndian},
  };
  for (const Case& c : cases) {
    const CueText text = DecodeCueText(c.bytes);
    EXPECT_EQ(text.encoding, c.encoding);
    EXPECT_EQ(text.utf8, utf8);  // the mark is gone, every character kept
  }
}

TEST(CueText, LegacyCodePages) {
  // The Cyrillic sheet in Windows-1251 reads as its UTF-8 twin (which writes "TRACK 1" where
  // this one writes "TRACK 01").
  const CueText cyrillic = DecodeCueText(ReadCorpus("flacon/ru_cp1251.cue"));
  EXPECT_EQ(cyrillic.encoding, CueTextEncoding::kWindows1251);
  EXPECT_NE(cyrillic.utf8.find("PERFORMER \"\xD0\xA1\xD1\x83\xD0\xBF\xD0\xB5\xD1\x80 "
                               "\xD0\xB3\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0\""),
            std::string::npos);  // "Супер группа"
  EXPECT_NE(cyrillic.utf8.find("TITLE \"\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 04\""),
            std::string::npos);  // "Трек 04"

  struct Case {
    const char* bytes;
    CueTextEncoding encoding;
    const char* utf8;
  };
  const Case cases[] = {
      // Western text: accented letters between ASCII ones.
      {"TITLE \"Caf\xE9 Cr\xE8me\"", CueTextEncoding::kWindows1252,
       "TITLE \"Caf\xC3\xA9 Cr\xC3\xA8me\""},
      {"PERFORMER \"Bj\xF6rk \x96 Ac\xE7\xE3o\"", CueTextEncoding::kWindows1252,
       "PERFORMER \"Bj\xC3\xB6rk \xE2\x80\x93 Ac\xC3\xA7\xC3\xA3o\""},
      // Cyrillic words: runs of high letters, "Yo" included.
      {"TITLE \"\xC5\xEB\xEA\xE8 \xB8\xEB\xEA\xE8\"", CueTextEncoding::kWindows1251,
       "TITLE \"\xD0\x95\xD0\xBB\xD0\xBA\xD0\xB8 \xD1\x91\xD0\xBB\xD0\xBA\xD0\xB8\""},
  };
  for (const Case& c : cases) {
    const CueText text = DecodeCueText(c.bytes);
    EXPECT_EQ(text.encoding, c.encoding) << c.bytes;
    EXPECT_EQ(text.utf8, c.utf8);
    EXPECT_EQ(ValidUtf8(text.utf8), text.utf8);  // never a replacement character
  }
}

TEST(CueText, OddAndUnsupportedInput) {
  using namespace std::string_literals;
  EXPECT_EQ(DecodeCueText("\xFF\xFE\x00\x00T\x00\x00\x00"s).encoding,
            CueTextEncoding::kUnsupported);
  EXPECT_EQ(DecodeCueText("\x00\x00\xFE\xFF"s).encoding, CueTextEncoding::kUnsupported);
  // An odd last byte of UTF-16 is dropped; an unpaired surrogate becomes U+FFFD.
  EXPECT_EQ(DecodeCueText("\xFF\xFEO\x00K\x00!"s).utf8, "OK");
  EXPECT_EQ(DecodeCueText("\xFE\xFF\xD8\x00\x00X"s).utf8, "\xEF\xBF\xBDX");
  EXPECT_EQ(DecodeCueText("").encoding, CueTextEncoding::kUtf8);
  EXPECT_EQ(DecodeCueText("\xEF\xBB\xBF").utf8, "");
}

}  // namespace
}  // namespace sundrel
