/*
 * Checks that ExpandPattern turns a list entry, a naming pattern and the settings into one output
 * path under the cut output folder. Tag values pass through the replace rules. Dot, empty and
 * blank folder parts become "_". Long names are cut to kMaxNameBytes, and the section tokens are
 * left in place for PieceOutputPath to fill in later. A table of NamingCase rows drives the main
 * parameterized test, and each row is checked both for its exact text and with
 * OutputPathStaysInside. Separate tests cover the cleaning helpers, section number padding and the
 * containment check itself.
 */
#include "app/jobs/output_naming.h"

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <ostream>
#include <string>

#include "engine/tasks/piece_name.h"

namespace sundrel {
namespace {

// Every row starts from this entry and changes it in setUp, so expected paths such as
// "/out/song..." and "/out/home/u/Music/song.mp3" come from these fields.
CListEntry SongEntry() {
  CListEntry entry;
  entry.name = "song.mp3";
  entry.path = "/home/u/Music/";
  entry.artist = "Art";
  entry.album = "Alb";
  entry.title = "Tit";
  return entry;
}

// The folder ends in a slash, so every expected path starts with "/out/" and the substr(5) calls
// below skip exactly that prefix.
CSettings OutputSettings() {
  CSettings settings;
  settings.cutOutputFolder = "/out/";
  return settings;
}

// what is both the failure message and the source of the generated test name; setUp may be left
// empty; an empty pattern asks for the default name.
struct NamingCase {
  const char* what;
  std::function<void(CListEntry&, CSettings&)> setUp;
  std::string pattern;
  std::string expected;
};

// gtest calls this when it prints a parameter, so failures show the description instead of raw
// bytes of the std::function.
void PrintTo(const NamingCase& c, std::ostream* os) {
  *os << c.what;
}

class ExpandPatternTest : public ::testing::TestWithParam<NamingCase> {};

// Each run builds a fresh entry and settings, so changes made by one row's setUp never reach
// another row.
TEST_P(ExpandPatternTest, Expands) {
  const NamingCase& c = GetParam();
  CListEntry entry = SongEntry();
  CSettings settings = OutputSettings();
  // Calling an empty std::function would throw, so rows given {} skip this step.
  if (c.setUp)
    c.setUp(entry, settings);
  const std::string path = ExpandPattern(entry, c.pattern, settings);
  EXPECT_EQ(path, c.expected) << c.what;
  // Rows with hostile values must also pass this, so they prove containment as well as the exact
  // text.
  EXPECT_TRUE(OutputPathStaysInside(path, settings.cutOutputFolder)) << c.what;
}

// This is the default pattern's text after the stem; for "song.mp3" the empty pattern gives
// "/out/song" followed by this, with the tokens still literal.
const std::string kRest = " Section [Section Number] of [Section Count].mp3";

INSTANTIATE_TEST_SUITE_P(
    Table, ExpandPatternTest,
    ::testing::Values(
        NamingCase{"empty pattern is the default", {}, "", "/out/song" + kRest},
        NamingCase{"name without a dot gives an empty stem",
                   [](CListEntry& e, CSettings&) { e.name = "README"; }, "[Source Filename]",
                   "/out/.mp3"},
        NamingCase{"stem keeps every dot but the last",
                   [](CListEntry& e, CSettings&) { e.name = "a.b.c.mp2"; }, "[Source Filename]",
                   "/out/a.b.c.mp3"},
        NamingCase{"slash in a tag", [](CListEntry& e, CSettings&) { e.artist = "A/B"; },
                   "[Artist]", "/out/A_B.mp3"},
        NamingCase{"every invalid character in a tag",
                   [](CListEntry& e, CSettings&) { e.title = "a\\b/c\"d>e<f|g*h?i:j"; },
                   "[Track Title]", "/out/a_b_c_d_e_f_g_h_i_j.mp3"},
        NamingCase{"blank-only artist is cleaned to nothing, not the empty rule",
                   [](CListEntry& e, CSettings&) { e.artist = "   "; }, "[Artist] - [Track Title]",
                   "/out/ - Tit.mp3"},
        NamingCase{"empty fields take their rules",
                   [](CListEntry& e, CSettings&) { e = CListEntry{}; },
                   "[Artist],[Album Artist],[Album],[Genre],[Year],[Track Title],[Track Number "
                   "X],[Track Number XX],[Total Tracks X],[Total Tracks XX]",
                   "/out/Artist,Album Artist,Album,Genre,0000,Track Title,0,00,0,00.mp3"},
        NamingCase{"track 7", [](CListEntry& e, CSettings&) { e.trackNumber = 7; },
                   "[Track Number X] [Track Number XX]", "/out/7 07.mp3"},
        NamingCase{"track 123", [](CListEntry& e, CSettings&) { e.trackNumber = 123; },
                   "[Track Number XX]", "/out/123.mp3"},
        NamingCase{"total tracks", [](CListEntry& e, CSettings&) { e.trackTotal = 9; },
                   "[Total Tracks X]-[Total Tracks XX]", "/out/9-09.mp3"},
        NamingCase{"field rules are not cleaned but cannot make folders",
                   [](CListEntry& e, CSettings& s) {
                     e.artist.clear();
                     // The expected "/out/ No:Body_x .mp3" shows that blanks and the colon of a
                     // rule survive and only the slash becomes "_".
                     s.replaceRules[kRuleEmptyArtist] = " No:Body/x ";
                   },
                   "[Artist]", "/out/ No:Body_x .mp3"},
        NamingCase{"a value holding a later token is replaced again",
                   [](CListEntry& e, CSettings&) { e.artist = "[Album]"; }, "[Artist]",
                   "/out/Alb.mp3"},
        NamingCase{"child folders", {}, "[Artist]\\[Album]\\[Track Title]", "/out/Art/Alb/Tit.mp3"},
        NamingCase{"source filepath drops the leading slash",
                   {},
                   "[Source Filepath][Source Filename]",
                   "/out/home/u/Music/song.mp3"},
        NamingCase{"output folder without its slash",
                   [](CListEntry&, CSettings& s) { s.cutOutputFolder = "/out"; }, "[Artist]",
                   "/out/Art.mp3"},
        NamingCase{"rule texts are used as they are",
                   [](CListEntry& e, CSettings& s) {
                     e.artist = "AC/DC?";
                     s.replaceRules[kRuleSlash] = "-";
                     // "AC/DC?" with slash mapped to "-" and question mark to nothing gives
                     // "AC-DC".
                     s.replaceRules[kRuleQuestion] = "";
                   },
                   "[Artist]", "/out/AC-DC.mp3"},
        // Hostile values: nothing leaves the output folder or changes its depth.
        NamingCase{"artist '..' as a folder", [](CListEntry& e, CSettings&) { e.artist = ".."; },
                   "[Artist]\\[Track Title]", "/out/_/Tit.mp3"},
        NamingCase{"artist '.' as a folder", [](CListEntry& e, CSettings&) { e.artist = "."; },
                   "[Artist]\\[Track Title]", "/out/_/Tit.mp3"},
        NamingCase{"blank artist as a folder", [](CListEntry& e, CSettings&) { e.artist = " \t "; },
                   "[Artist]\\[Track Title]", "/out/_/Tit.mp3"},
        NamingCase{"empty field rule as a folder",
                   [](CListEntry& e, CSettings& s) {
                     e.album.clear();
                     // An empty rule for an empty album would leave an empty folder part, and that
                     // part becomes "_".
                     s.replaceRules[kRuleEmptyAlbum] = "";
                   },
                   "[Artist]\\[Album]\\[Track Title]", "/out/Art/_/Tit.mp3"},
        NamingCase{"'../../etc' stays one name",
                   [](CListEntry& e, CSettings&) { e.artist = "../../etc"; },
                   "[Artist]\\[Track Title]", "/out/.._.._etc/Tit.mp3"},
        NamingCase{"absolute path in a tag",
                   [](CListEntry& e, CSettings&) { e.title = "/etc/passwd"; }, "[Track Title]",
                   "/out/_etc_passwd.mp3"},
        NamingCase{"rule that is a path",
                   [](CListEntry& e, CSettings& s) {
                     e.artist = "a/b";
                     // The slash that this rule brings back is replaced again, so "a/b" ends as
                     // "a_.._b", a single name.
                     s.replaceRules[kRuleSlash] = "/../";
                   },
                   "[Artist]", "/out/a_.._b.mp3"},
        NamingCase{"rule '..' as a folder",
                   [](CListEntry& e, CSettings& s) {
                     e.artist.clear();
                     // ".." as a whole folder part is replaced with "_", the same as a tag value
                     // of "..".
                     s.replaceRules[kRuleEmptyArtist] = "..";
                   },
                   "[Artist]\\x", "/out/_/x.mp3"},
        NamingCase{"control characters and NUL",
                   [](CListEntry& e, CSettings&) {
                     // The explicit length 8 keeps the NUL and DEL in the string; \n, \x01, \0 and
                     // \x7f each become "_".
                     e.title = std::string(
                         "a\nb\x01"
                         "c\0d\x7f",
                         8);
                   },
                   "[Track Title]", "/out/a_b_c_d_.mp3"},
        NamingCase{"pattern climbing with '..'", {}, "..\\..\\[Artist]", "/out/_/_/Art.mp3"},
        NamingCase{"pattern with a leading separator and slashes",
                   {},
                   "\\/abs/[Artist]",
                   "/out/_/_/abs/Art.mp3"},
        NamingCase{"double separator from an empty filepath",
                   [](CListEntry& e, CSettings&) { e.path = "/"; },
                   "[Source Filepath]\\[Source Filename]", "/out/_/song.mp3"},
        NamingCase{"filepath with dot components",
                   [](CListEntry& e, CSettings&) { e.path = "/a/../b/./"; },
                   "[Source Filepath][Source Filename]", "/out/a/_/b/_/song.mp3"},
        NamingCase{"backslash in a Linux file name is no folder",
                   [](CListEntry& e, CSettings&) { e.name = "..\\..\\x.mp3"; }, "[Source Filename]",
                   "/out/..\\..\\x.mp3"}),
    [](const ::testing::TestParamInfo<NamingCase>& info) {
      // The case's description, as an identifier.
      std::string name;
      // Characters that are not alphanumeric become '_' because gtest names allow only identifier
      // characters.
      for (const char c : std::string(info.param.what))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
      // The index keeps names unique even if two descriptions clean to the same text; "track 7",
      // row 7, becomes "track_7_7".
      return name + "_" + std::to_string(info.index);
    });

TEST(ExpandPattern, SectionTokensStayForThePieces) {
  CSettings settings = OutputSettings();
  const std::string path = ExpandPattern(SongEntry(), "", settings);
  // The last argument pads both numbers: 1 gives "7 of 12", 3 gives "007 of 012".
  EXPECT_EQ(PieceOutputPath(path, 7, 12, 1), "/out/song Section 7 of 12.mp3");
  EXPECT_EQ(PieceOutputPath(path, 7, 12, 3), "/out/song Section 007 of 012.mp3");
  // Even at width 10 every filled-in piece path stays inside the folder and under the name limit.
  for (int k = 1; k <= 12; ++k)
    EXPECT_TRUE(OutputPathStaysInside(PieceOutputPath(path, k, 12, 10), "/out/"));
}

TEST(ExpandPattern, LongValuesAreCutOnCharacterBoundaries) {
  CSettings settings = OutputSettings();
  CListEntry entry = SongEntry();
  std::string longTitle;
  // This makes 200 é characters, 400 bytes; the 300-byte artist goes over the 255 bytes of a
  // folder part.
  for (int i = 0; i < 200; ++i)
    longTitle += "\xC3\xA9";  // é, two bytes
  entry.title = longTitle;
  entry.artist = std::string(300, 'a');

  const std::string path = ExpandPattern(
      entry, "[Artist]\\[Track Title] Section [Section Number] of [Section Count]", settings);
  ASSERT_TRUE(OutputPathStaysInside(path, "/out/"));
  // This takes the first folder part after "/out/"; the artist is cut to its first 255 bytes.
  const std::string folder = path.substr(5, path.find('/', 5) - 5);
  EXPECT_EQ(folder, std::string(255, 'a'));
  const std::string name = path.substr(path.rfind('/') + 1);
  EXPECT_LE(name.size(), kMaxNameBytes);
  // The pattern's own text and the section tokens survive; the title lost its tail.
  const std::string tail = " Section [Section Number] of [Section Count].mp3";
  ASSERT_TRUE(name.ends_with(tail)) << name;
  const std::string title = name.substr(0, name.size() - tail.size());
  EXPECT_EQ(title.size() % 2, 0u);  // whole two-byte characters only
  // The tail is 48 bytes, so the title gets kMaxNameBytes minus 48, rounded down to an even count
  // so that no é is split.
  EXPECT_EQ(title.size(), (kMaxNameBytes - tail.size()) / 2 * 2);
  EXPECT_TRUE(longTitle.starts_with(title));
  EXPECT_TRUE(OutputPathStaysInside(PieceOutputPath(path, 1, 2, 10), "/out/"));
}

TEST(ExpandPattern, NameOfNothingButTokensIsCutStraightKeepingTheExtension) {
  CSettings settings = OutputSettings();
  std::string pattern;
  for (int i = 0; i < 20; ++i)
    pattern += "[Section Number]";
  // Twenty 16-byte tokens make 320 bytes with no other text to shorten, so the tokens themselves
  // are cut while ".mp3" is kept.
  const std::string path = ExpandPattern(SongEntry(), pattern, settings);
  EXPECT_TRUE(OutputPathStaysInside(path, "/out/"));
  EXPECT_TRUE(path.ends_with(".mp3"));
  // Subtracting 5 removes "/out/", so the file name alone fills exactly kMaxNameBytes.
  EXPECT_EQ(path.size() - 5, kMaxNameBytes);
}

TEST(CleanFieldValue, RulesThenTrim) {
  const ReplaceRules rules = DefaultReplaceRules();
  // The rules run first, turning "?" into "_", and the trim then removes the outer blanks.
  EXPECT_EQ(CleanFieldValue("  What? Now  ", rules), "What_ Now");
  // A tab counts as a blank for the trim, so a value of only blanks becomes empty.
  EXPECT_EQ(CleanFieldValue(" \t", rules), "");
  EXPECT_EQ(CleanFieldValue("a\nb", rules), "a_b");
  ReplaceRules custom = rules;
  custom[kRuleBackslash] = "/";  // rule 0 makes a slash, which rule 1 then replaces
  custom[kRuleSlash] = "+";
  EXPECT_EQ(CleanFieldValue("a\\b", custom), "a+b");
  custom[kRuleSlash] = "/";  // a rule that brings a slash back cannot keep it
  EXPECT_EQ(CleanFieldValue("a/b", custom), "a_b");
}

TEST(CleanReplacementText, InvalidCharactersBecomeUnderscores) {
  // The eleven characters lose their outer blanks, and the nine invalid characters between them
  // each become "_".
  EXPECT_EQ(CleanReplacementText(" \\/\"><|*?: "), "_________");
  EXPECT_EQ(CleanReplacementText("  Unknown Artist "), "Unknown Artist");
  EXPECT_EQ(CleanReplacementText(""), "");
  // An inner tab and a trailing control byte are replaced, not trimmed.
  EXPECT_EQ(CleanReplacementText("a\tb\x01"), "a_b_");
}

TEST(FormatSectionValue, PadsToDigWidth) {
  EXPECT_EQ(FormatSectionValue(1, 1), "1");
  // Padding only adds zeros and never shortens: 12 at width 1 stays "12".
  EXPECT_EQ(FormatSectionValue(12, 1), "12");
  EXPECT_EQ(FormatSectionValue(1, 3), "001");
  EXPECT_EQ(FormatSectionValue(12, 3), "012");
  EXPECT_EQ(FormatSectionValue(20, 10), "0000000020");
}

TEST(OutputPathStaysInside, RejectsEveryWayOut) {
  struct Case {
    const char* path;
    bool inside;
  };
  // The folder itself, a prefix without a separator ("/outx"), dot parts, empty parts and a
  // trailing slash are all refused.
  const Case cases[] = {
      {"/out/a.mp3", true},    {"/out/a/b.mp3", true},    {"/out/", false},
      {"/out", false},         {"/outx/a.mp3", false},    {"/out/../a.mp3", false},
      {"/out/./a.mp3", false}, {"/out//a.mp3", false},    {"/out/a/", false},
      {"/etc/passwd", false},  {"/out/a/../../x", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(OutputPathStaysInside(c.path, "/out/"), c.inside) << c.path;
  // The folder may be given without its trailing slash.
  EXPECT_TRUE(OutputPathStaysInside("/out/a.mp3", "/out"));
  // The length 8 keeps the NUL inside the path, and an embedded NUL is refused.
  EXPECT_FALSE(OutputPathStaysInside(std::string("/out/a\0b", 8), "/out/"));
  // A single name part may hold 255 bytes but not 256.
  EXPECT_FALSE(OutputPathStaysInside("/out/" + std::string(256, 'a'), "/out/"));
  EXPECT_TRUE(OutputPathStaysInside("/out/" + std::string(255, 'a'), "/out/"));
  // With an empty folder only relative paths count as inside.
  EXPECT_TRUE(OutputPathStaysInside("a/b.mp3", ""));
  EXPECT_FALSE(OutputPathStaysInside("/a/b.mp3", ""));
}

}  // namespace
}  // namespace sundrel
