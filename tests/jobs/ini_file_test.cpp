/*
 * Exercises CIniFile end to end: Parse turns raw bytes into sections and keys, Get looks a key up
 * by section and key name with an optional size limit, Set replaces or adds a key, and Serialize
 * writes the text back. The read tests pin how lookups treat case, blanks, quotes, duplicate
 * sections and keys, NUL bytes and the size cut. The write tests pin that edits leave every other
 * line in place, and that a written value reads back unchanged or is cut at a line break. Most
 * checks are a round trip through Serialize and Parse.
 */
#include "app/jobs/ini_file.h"

#include <gtest/gtest.h>

#include <string>

namespace sundrel {
namespace {

using namespace std::string_literals;

// Lines before the first header belong to no section, so Count=99 is found neither under OUTPUT
// nor under MISC. Section and key names match without regard to case or surrounding blanks, as "[
// TASK ]" found by "task" shows.
TEST(IniFileRead, LooksUpLikeThePrivateProfileFunctions) {
  const CIniFile ini = CIniFile::Parse(
      "\xEF\xBB\xBF"  // a UTF-8 byte-order mark before the first section
      "junk before any section\r\n"
      "Count=99\r\n"
      "[output]\r\n"
      "  count  =  12  \r\n"
      "COUNT=13\r\n"
      "Empty=\r\n"
      "Quoted=\"  padded  \"\r\n"
      "Single='x'\r\n"
      "Lone=\"half\r\n"
      "Inner=a \"b\" c\r\n"
      "Equals=a=b\r\n"
      "[ TASK ]\r\n"
      "Pri=4\r\n"
      "[OUTPUT]\r\n"
      "Count=14\r\n"
      "Late=second section of the same name is never searched\r\n"
      "[broken\r\n"
      "Pri=5");
  EXPECT_EQ(ini.Get("OUTPUT", "Count"), "12");  // case-insensitive, first key wins
  EXPECT_EQ(ini.Get("Output", "Empty"), "");
  EXPECT_EQ(ini.Get("OUTPUT", "Quoted"), "  padded  ");
  EXPECT_EQ(ini.Get("OUTPUT", "Single"), "x");
  // A quote with no closing match is not stripped and stays part of the value.
  EXPECT_EQ(ini.Get("OUTPUT", "Lone"), "\"half");
  // Quotes are removed only when they enclose the whole value, so inner quotes are kept.
  EXPECT_EQ(ini.Get("OUTPUT", "Inner"), "a \"b\" c");
  EXPECT_EQ(ini.Get("OUTPUT", "Equals"), "a=b");
  // Only the first section of a given name is searched, so a key that exists only in the later
  // [OUTPUT] is not found.
  EXPECT_EQ(ini.Get("OUTPUT", "Late"), std::nullopt);
  EXPECT_EQ(ini.Get("OUTPUT", "Missing"), std::nullopt);
  EXPECT_EQ(ini.Get("MISC", "Count"), std::nullopt);
  // "[broken" is not a header, so "Pri=5" still belongs to the second [OUTPUT].
  EXPECT_EQ(ini.Get("task", "PRI"), "4");
}

TEST(IniFileRead, CutsValuesAtNulAndAtTheBufferSizeOnACharacterBoundary) {
  // 4094 plain bytes then a two-byte character: the default limit falls inside that character, so
  // the whole character and the tail are dropped instead of keeping half of it.
  const std::string longValue = std::string(4094, 'a') + "\xC3\xA9" + "tail";  // é straddles
  // The s suffix makes the literal a std::string so the embedded NUL survives into the input, and
  // the value ends there.
  const CIniFile ini = CIniFile::Parse("[S]\nNul=ab\0cd\nLong="s + longValue + "\nNoEnd=last line");
  EXPECT_EQ(ini.Get("S", "Nul"), "ab");
  EXPECT_EQ(ini.Get("S", "Long"), std::string(4094, 'a'));
  // An explicit limit of 10 cuts the run of plain bytes to ten.
  EXPECT_EQ(ini.Get("S", "Long", 10), std::string(10, 'a'));
  EXPECT_EQ(ini.Get("S", "NoEnd"), "last line");
}

TEST(IniFileRead, SurvivesJunk) {
  // Empty, unterminated, NUL-filled and very long inputs; none may yield OUTPUT/Count, including a
  // header of 70000 characters.
  const std::string junk[] = {
      ""s,
      "\n\n\n"s,
      "["s,
      "]"s,
      "[]"s,
      "=",
      "\0\0\0[OUTPUT]\0=\0"s,
      std::string(100000, '['),
      std::string(100000, '='),
      "[OUTPUT"s + std::string(70000, 'x') + "]\nA=1"s,
  };
  for (const std::string& bytes : junk) {
    const CIniFile ini = CIniFile::Parse(bytes);
    EXPECT_EQ(ini.Get("OUTPUT", "Count"), std::nullopt);
    // Serialize, reparse and serialize again must give the same text, so a junk file settles after
    // one write.
    EXPECT_EQ(CIniFile::Parse(ini.Serialize()).Serialize(), ini.Serialize());
  }
}

TEST(IniFileWrite, ReplacesInPlaceAndKeepsEveryOtherLine) {
  CIniFile ini = CIniFile::Parse(
      "; my notes\r\n[OUTPUT]\r\nCount=5\r\nUnknownKey=kept\r\n\r\n[TASK]\r\nPri=1\r\n");
  ini.Set("output", "COUNT", "7");
  ini.Set("OUTPUT", "Mode", "2");
  ini.Set("MP3", "Freq", "3");
  // CRLF comes back as LF, the replaced key takes the spelling given to Set, a new key goes after
  // the last key of its section and before the blank line, and a new section is appended after a
  // blank line.
  EXPECT_EQ(ini.Serialize(),
            "; my notes\n[OUTPUT]\nCOUNT=7\nUnknownKey=kept\nMode=2\n\n[TASK]\nPri=1\n"
            "\n[MP3]\nFreq=3\n");
}

TEST(IniFileWrite, EveryValueReadsBackAsWritten) {
  // Values with edge blanks, quotes, an equals sign, brackets and non-ASCII text, each of which
  // the writer must protect so the reader returns it unchanged.
  const std::string values[] = {
      "",    "plain", " leading", "trailing ",     "\tboth\t",       "\"quoted\"",   "'single'",
      "\"",  "''",    "a=b",      "[NotASection]", "/home/u/Music/", "ünïcödé 音楽", "\"open",
      "x\"",
  };
  CIniFile ini;
  for (std::size_t i = 0; i < std::size(values); ++i) {
    ini.Set("S", "K" + std::to_string(i), values[i]);
  }
  const CIniFile reread = CIniFile::Parse(ini.Serialize());
  for (std::size_t i = 0; i < std::size(values); ++i) {
    EXPECT_EQ(reread.Get("S", "K" + std::to_string(i)), values[i]) << "value " << i;
  }
}

// Text after a CR or LF is dropped when read back, so a value cannot inject a header or a key.
TEST(IniFileWrite, ALineBreakEndsTheValueSoNoOtherKeyCanBeWritten) {
  CIniFile ini;
  ini.Set("OUTPUT", "JoiDefName", "name\n[TASK]\nAct=8");
  ini.Set("OUTPUT", "LastDir", "dir\rCount=1");
  const CIniFile reread = CIniFile::Parse(ini.Serialize());
  EXPECT_EQ(reread.Get("OUTPUT", "JoiDefName"), "name");
  EXPECT_EQ(reread.Get("OUTPUT", "LastDir"), "dir");
  EXPECT_EQ(reread.Get("TASK", "Act"), std::nullopt);
  EXPECT_EQ(reread.Get("OUTPUT", "Count"), std::nullopt);
}

}  // namespace
}  // namespace sundrel

namespace sundrel {
namespace {

// A second byte-order mark after the first hides the section header it precedes; writing the
// file back without the first mark would turn it into a header and change which key wins.
TEST(IniFileWrite, KeepsTheByteOrderMarkSoAReadBackMeansTheSame) {
  const std::string bytes = "\xEF\xBB\xBF\xEF\xBB\xBF[MISC]\nVolume=2\n[MISC]\nvolume=3\n";
  CIniFile ini = CIniFile::Parse(bytes);
  // The first [MISC] is hidden behind the second mark, so the later section's lowercase key gives
  // 3.
  ASSERT_EQ(ini.Get("MISC", "Volume"), "3");
  ini.Set("MISC", "Volume", "4");
  EXPECT_EQ(CIniFile::Parse(ini.Serialize()).Get("MISC", "Volume"), "4");
  // The first mark must lead the written text, or the hidden header would be read as a header.
  EXPECT_EQ(ini.Serialize().substr(0, 3), "\xEF\xBB\xBF");
}

}  // namespace
}  // namespace sundrel
