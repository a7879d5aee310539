/*
 * Tests the saved pattern list and its selection index `cutPattern`, a 16-bit value where -1 means
 * no selection. Built-in patterns must expand to paths inside the output folder. Adding selects
 * the new entry, and deleting selects the one before. Edit and Delete act only on a selection
 * within the list, and an absent selection falls back to `kDefaultPattern`.
 */
#include "app/jobs/pattern_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/jobs/output_naming.h"

namespace sundrel {
namespace {

// Every built-in pattern ends in the section suffix and expands inside "/out/", even with the
// entry's tags empty.
TEST(BuiltInPatterns, SeventeenInOrderAndEveryOneExpandsInside) {
  const std::vector<std::string>& patterns = BuiltInPatterns();
  ASSERT_EQ(patterns.size(), 17u);
  EXPECT_EQ(patterns.front(), kDefaultPattern);
  EXPECT_EQ(patterns[1],
            "[Source Filepath][Source Filename] Section [Section Number] of [Section Count]");
  EXPECT_EQ(patterns[11],
            "[Artist]\\[Album]\\[Track Title] Section [Section Number] of [Section Count]");
  EXPECT_EQ(patterns.back(), "[Artist]\\[Track Title] Section [Section Number] of [Section Count]");

  CListEntry entry;
  entry.path = "/m/";
  entry.name = "x.mp3";
  CSettings settings;
  settings.cutOutputFolder = "/out/";
  for (const std::string& pattern : patterns) {
    EXPECT_TRUE(pattern.ends_with(" Section [Section Number] of [Section Count]")) << pattern;
    EXPECT_TRUE(OutputPathStaysInside(ExpandPattern(entry, pattern, settings), "/out/")) << pattern;
  }
  // Empty tags expand to their placeholders, and the section tokens stay literal at this stage.
  EXPECT_EQ(ExpandPattern(entry, patterns[13], settings),
            "/out/Artist/Album/00 Track Title Section [Section Number] of [Section Count].mp3");
}

TEST(PatternList, ResetSelectsTheFirstBuiltIn) {
  std::vector<std::string> patterns = {"mine"};
  std::int16_t cutPattern = -1;
  ResetPatternList(patterns, cutPattern);
  EXPECT_EQ(patterns, BuiltInPatterns());
  EXPECT_EQ(cutPattern, 0);
}

// Index -1 gives the default pattern for any list, while an index past the end gives no pattern.
TEST(PatternList, SelectedPatternForEveryIndex) {
  const std::vector<std::string> patterns = {"a", "b"};
  EXPECT_EQ(SelectedPattern(patterns, 1), "b");
  EXPECT_EQ(SelectedPattern(patterns, -1), kDefaultPattern);
  EXPECT_EQ(SelectedPattern({}, -1), kDefaultPattern);
  EXPECT_EQ(SelectedPattern(patterns, 2), std::nullopt);
  EXPECT_EQ(SelectedPattern({}, 0), std::nullopt);
}

TEST(PatternList, AddEditDelete) {
  std::vector<std::string> patterns = {"a", "b"};
  std::int16_t cutPattern = 0;

  ASSERT_TRUE(AddPattern(patterns, cutPattern, "c"));
  EXPECT_EQ(patterns, (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(cutPattern, 2);

  cutPattern = 1;
  ASSERT_TRUE(EditSelectedPattern(patterns, cutPattern, "B"));
  EXPECT_EQ(patterns, (std::vector<std::string>{"a", "B", "c"}));

  // Deleting index 1 moves the selection back to 0.
  ASSERT_TRUE(DeleteSelectedPattern(patterns, cutPattern));
  EXPECT_EQ(patterns, (std::vector<std::string>{"a", "c"}));
  EXPECT_EQ(cutPattern, 0);

  // Without a selection within the list, Edit and Delete change nothing.
  for (std::int16_t invalid : {std::int16_t{-1}, std::int16_t{2}}) {
    cutPattern = invalid;
    EXPECT_FALSE(EditSelectedPattern(patterns, cutPattern, "x"));
    EXPECT_FALSE(DeleteSelectedPattern(patterns, cutPattern));
    EXPECT_EQ(patterns, (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(cutPattern, invalid);
  }
}

// Deleting the only pattern leaves the selection at -1, which reads as the default pattern.
TEST(PatternList, DeletingTheLastLeavesNoSelectionAndTheDefaultPattern) {
  std::vector<std::string> patterns = {"only"};
  std::int16_t cutPattern = 0;
  ASSERT_TRUE(DeleteSelectedPattern(patterns, cutPattern));
  EXPECT_TRUE(patterns.empty());
  EXPECT_EQ(cutPattern, -1);
  EXPECT_EQ(SelectedPattern(patterns, cutPattern), kDefaultPattern);
}

// With a full list, adding is refused and the selection is kept.
TEST(PatternList, AddStopsWhereTheSelectionCannotReach) {
  std::vector<std::string> patterns(kMaxPatternCount, "p");
  std::int16_t cutPattern = 3;
  EXPECT_FALSE(AddPattern(patterns, cutPattern, "one too many"));
  EXPECT_EQ(patterns.size(), kMaxPatternCount);
  EXPECT_EQ(cutPattern, 3);
  patterns.pop_back();
  ASSERT_TRUE(AddPattern(patterns, cutPattern, "last"));
  // After `pop_back`, the add refills the list, and the new entry's index 32766 is the highest
  // that the selection can reach.
  EXPECT_EQ(cutPattern, 32766);
}

}  // namespace
}  // namespace sundrel
