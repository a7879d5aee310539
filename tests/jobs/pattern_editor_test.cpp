/*
 * Tests the pattern editor: typed patterns are checked for characters a filename cannot hold,
 * blanks beside the backslash folder separator are removed, token buttons each insert one token,
 * and a preview expands a pattern for each list row or for a sample entry. It also checks how
 * edited replacement rules are stored in `CSettings`. Refusals are reported through the scripted
 * prompts as an error message.
 */
#include "app/jobs/pattern_editor.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

TEST(PatternEditor, RefusesInvalidCharactersWithTheMessage) {
  // The first literal holds two backslashes in a row; a single backslash is the folder separator
  // and is accepted in the cases below.
  const char* refused[] = {"a\\\\b", "a/b", "a\"b", "a<b", "a>b", "a|b", "a*b", "a:b", "a?b"};
  for (const char* text : refused) {
    test::CScriptedPrompts prompts;
    EXPECT_EQ(AcceptPatternText(text, prompts), std::nullopt) << text;
    ASSERT_EQ(prompts.messages.size(), 1u);
    EXPECT_EQ(prompts.messages[0].text,
              "Invalid Character(s) Found! Characters \\\\ / \" < > | * : ? are Invalid for "
              "Filename!");
    EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);
  }
}

// Only blanks next to a backslash are removed; blanks elsewhere, including at both ends, are kept.
TEST(PatternEditor, AcceptedTextLosesBlanksNextToSeparators) {
  struct Case {
    const char* text;
    const char* stored;
  };
  const Case cases[] = {
      {"[Artist] \\ [Album]", "[Artist]\\[Album]"},
      {"[Artist]   \\[Album]\\   x", "[Artist]\\[Album]\\x"},
      {" \\a\\ ", "\\a\\"},
      {"a  b \\c", "a  b\\c"},
      {"  keep  blanks  ", "  keep  blanks  "},
      {"", ""},
  };
  for (const Case& c : cases) {
    test::CScriptedPrompts prompts;
    EXPECT_EQ(AcceptPatternText(c.text, prompts), c.stored) << c.text;
    EXPECT_TRUE(prompts.messages.empty());
  }
}

// Fifteen distinct tokens sit on controls 1047 to 1061, and the last button inserts the folder
// separator.
TEST(PatternEditor, TokenButtonsInsertEveryTokenOnce) {
  std::set<std::string> tokens;
  std::set<int> controls;
  for (const PatternTokenButton& button : PatternTokenButtons()) {
    tokens.insert(button.token);
    controls.insert(button.control);
    EXPECT_NE(std::string(button.tooltip), "");
  }
  EXPECT_EQ(tokens.size(), 15u);
  EXPECT_EQ(*controls.begin(), 1047);
  EXPECT_EQ(*controls.rbegin(), 1061);
  EXPECT_EQ(std::string(PatternTokenButtons().back().label), "Child Directory  \\");
  EXPECT_EQ(std::string(PatternTokenButtons().back().token), "\\");
}

// With an empty list, the preview uses one sample entry as piece 7 of 20, padded to `numberDigits`
// places.
TEST(PatternPreview, EmptyListShowsTheSamplePieceSevenOfTwenty) {
  CSettings settings;
  settings.cutOutputFolder = "/out/";
  settings.numberDigits = 3;
  const std::vector<PatternPreviewRow> rows = PatternPreviewRows(
      "[Artist]\\[Track Number XX] [Track Title] ([Year], [Genre], [Total Tracks XX]) "
      "[Section Number]-[Section Count]",
      {}, settings);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].source, "/home/Username/Music/All for Love.mp3");
  EXPECT_EQ(rows[0].destination,
            "/out/Bryan Adams, Rod Stewart & Sting/06 All for Love (2001, Rock, 16) 007-020.mp3");

  // The source folder path is placed beneath the output folder, and a width of 1 leaves the
  // numbers unpadded.
  settings.numberDigits = 1;
  EXPECT_EQ(PatternPreviewRows("[Source Filepath][Source Filename] [Section Number] of "
                               "[Section Count]",
                               {}, settings)[0]
                .destination,
            "/out/home/Username/Music/All for Love 7 of 20.mp3");
}

// An entry with no artist shows the "Artist" placeholder, a "/" inside a value becomes "_", and
// every row previews piece 7.
TEST(PatternPreview, OneRowPerListRow) {
  CSettings settings;
  settings.cutOutputFolder = "/out/";
  settings.numberDigits = 2;
  CListEntry first;
  first.path = "/a/";
  first.name = "one.mp2";
  CListEntry second;
  second.path = "/b/";
  second.name = "two.mp3";
  second.artist = "X/Y";
  const std::vector<PatternPreviewRow> rows =
      PatternPreviewRows("[Artist] [Source Filename] [Section Number]", {first, second}, settings);
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].source, "/a/one.mp2");
  EXPECT_EQ(rows[0].destination, "/out/Artist one 07.mp3");
  EXPECT_EQ(rows[1].source, "/b/two.mp3");
  EXPECT_EQ(rows[1].destination, "/out/X_Y two 07.mp3");
}

// Rules are trimmed before storing; the spaced slash rule is stored as "_", an empty rule stays
// empty, and an untouched rule keeps its default.
TEST(AdvancedOptions, StoresCleanedRules) {
  CSettings settings;
  ReplaceRules edited = DefaultReplaceRules();
  edited[kRuleSlash] = " / ";
  edited[kRuleEmptyArtist] = "  Nobody  ";
  edited[kRuleEmptyYear] = "";
  StoreReplacementRules(edited, settings);
  EXPECT_EQ(settings.replaceRules[kRuleSlash], "_");
  EXPECT_EQ(settings.replaceRules[kRuleEmptyArtist], "Nobody");
  EXPECT_EQ(settings.replaceRules[kRuleEmptyYear], "");
  EXPECT_EQ(settings.replaceRules[kRuleTrackNumberXX], "00");
}

}  // namespace
}  // namespace sundrel
