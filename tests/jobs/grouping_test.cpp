/*
 * Tests how list rows are grouped: labels computed by count, length, size and tags, groups built
 * from a column, sort keys with the group column first, the CGrouping controller working on a
 * list, and the grouping menu's texts and commands. CVectorList implements IGroupingList over a
 * plain vector and counts every Sort, so a test can tell a command that resorts from one that only
 * relabels. The GroupingTest fixture makes rows whose files really exist in a temporary folder. As
 * a result, the grouping commands drop only the rows a test makes missing, unreadable or cue
 * tracks.
 */
#include "app/jobs/grouping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/group_labels.h"
#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_sort.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

// The list as the grouping sees it, held in a vector.
class CVectorList : public IGroupingList {
 public:
  // Returns the rows by value, so callers get a snapshot; rows change only through the other
  // overrides.
  std::vector<CListEntry> Entries() const override { return rows; }
  void SetGroupLabels(const std::vector<std::string>& labels) override {
    // Stops at the shorter of the two vectors, so rows beyond the labels keep their old label.
    for (std::size_t i = 0; i < rows.size() && i < labels.size(); ++i)
      rows[i].groupLabel = labels[i];
  }
  // Returns the number of rows erased; a row goes if any set flag matches it, the missing check
  // asking the file system about the row's full path.
  std::size_t RemoveEntries(bool missingFiles, bool unreadable, bool cueTracks) override {
    return std::erase_if(rows, [&](const CListEntry& e) {
      return (missingFiles && !std::filesystem::exists(e.FullPath())) ||
             (unreadable && e.unreadable) || (cueTracks && e.isCueTrack);
    });
  }
  CSortKeys sortKeys() const override { return keys; }
  void SetSortKeys(const CSortKeys& newKeys) override { keys = newKeys; }
  void Sort() override {
    SortEntries(rows, keys);
    // Counted so tests can check whether a command resorted or only relabelled.
    ++sorts;
  }

  std::vector<CListEntry> rows;
  CSortKeys keys;
  int sorts = 0;
};

std::vector<std::string> Labels(const std::vector<CListEntry>& rows) {
  std::vector<std::string> labels;
  for (const CListEntry& row : rows)
    labels.push_back(row.groupLabel);
  return labels;
}

std::vector<std::string> Names(const std::vector<CListEntry>& rows) {
  std::vector<std::string> names;
  for (const CListEntry& row : rows)
    names.push_back(row.name);
  return names;
}

// Each amount serves as both duration and size, so one list of numbers drives the length and size
// cases alike.
std::vector<CListEntry> RowsWithDurations(const std::vector<double>& durations) {
  std::vector<CListEntry> rows(durations.size());
  for (std::size_t i = 0; i < rows.size(); ++i) {
    rows[i].duration = durations[i];
    rows[i].sizeMB = durations[i];
  }
  return rows;
}

TEST(GroupLabels, CountLengthAndSize) {
  CSettings settings;
  settings.groupFileCount = 3;
  settings.groupLengthSeconds = 600;
  settings.groupSizeMb = 600;
  const std::string g1 = "Group 001", g2 = "Group 002", g3 = "Group 003";
  struct Case {
    const char* what;
    GroupingKind kind;
    std::vector<double> amounts;
    std::vector<std::string> labels;
  };
  // A row always joins the open group, and only once the running total exceeds the limit does the
  // next row open a new one: in "crossing row stays", 200+300+150 makes 650, past 600, yet 150
  // stays in group 1 and 100 opens group 2.
  const Case cases[] = {
      {"7 files by 3",
       GroupingKind::kCount,
       std::vector<double>(7, 1.0),
       {g1, g1, g1, g2, g2, g2, g3}},
      {"crossing row stays", GroupingKind::kLength, {200, 300, 150, 100}, {g1, g1, g1, g2}},
      {"equal to the limit stays open",
       GroupingKind::kLength,
       {300, 300, 100, 1},
       {g1, g1, g1, g2}},
      {"one long row is a group", GroupingKind::kLength, {601, 601, 1}, {g1, g2, g3}},
      {"by size", GroupingKind::kSize, {500, 200, 50}, {g1, g1, g2}},
      {"broken amounts add nothing", GroupingKind::kSize, {NAN, -5, 601, 1}, {g1, g1, g1, g2}},
      {"empty list", GroupingKind::kCount, {}, {}},
  };
  // In the broken case, NaN and -5 add nothing, so 601 alone crosses the limit and only the last
  // row moves on.
  for (const Case& c : cases)
    EXPECT_EQ(ComputeGroupLabels(c.kind, RowsWithDurations(c.amounts), settings), c.labels)
        << c.what;
}

TEST(GroupLabels, ArtistAndAlbumKinds) {
  std::vector<CListEntry> rows(3);
  rows[0].artist = "A";
  rows[0].albumArtist = "AA";
  rows[0].album = "";
  rows[1].artist = "A";
  rows[1].album = "X";
  rows[2].albumArtist = "AA";
  rows[2].album = "X";
  const CSettings settings;
  // The label is the artist, a space, then the album, even when one is empty: row 2 has no artist
  // and gets " X".
  EXPECT_EQ(ComputeGroupLabels(GroupingKind::kArtistAlbum, rows, settings),
            (std::vector<std::string>{"A ", "A X", " X"}));
  // The album artist takes the artist's place, so row 1, which has none, gets " X".
  EXPECT_EQ(ComputeGroupLabels(GroupingKind::kAlbumArtistAlbum, rows, settings),
            (std::vector<std::string>{"AA ", " X", "AA X"}));
  // No grouping still yields one empty label per row.
  EXPECT_EQ(ComputeGroupLabels(GroupingKind::kNone, rows, settings), (std::vector<std::string>(3)));
}

TEST(GroupLabels, KindOfClmMode) {
  // Only the known mode numbers map to a kind; 0, 6 and negatives give kNone.
  EXPECT_EQ(GroupingKindOf(4), GroupingKind::kArtistAlbum);
  EXPECT_EQ(GroupingKindOf(0), GroupingKind::kNone);
  EXPECT_EQ(GroupingKindOf(6), GroupingKind::kNone);
  EXPECT_EQ(GroupingKindOf(-1), GroupingKind::kNone);
}

TEST(BuildGroups, GroupsByTextRowsInListOrder) {
  std::vector<CListEntry> rows(5);
  const char* artists[] = {"b", "a", "b", "", "a"};
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].artist = artists[i];
  // Groups are ordered by header with the empty header first, and each group's rows keep list
  // order, so "a" holds rows 1 and 4.
  const std::vector<ListGroup> groups = BuildGroups(rows, static_cast<int>(ListColumn::kArtist));
  ASSERT_EQ(groups.size(), 3u);
  EXPECT_EQ(groups[0].header, "");
  EXPECT_EQ(groups[0].rows, (std::vector<std::size_t>{3}));
  EXPECT_EQ(groups[1].header, "a");
  EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{1, 4}));
  EXPECT_EQ(groups[2].header, "b");
  EXPECT_EQ(groups[2].rows, (std::vector<std::size_t>{0, 2}));
  // Not grouped means no groups at all, not one group of every row.
  EXPECT_TRUE(BuildGroups(rows, kNotGrouped).empty());
}

TEST(BuildGroups, GroupThousandSortsAsTextBeforeGroup101) {
  CSettings settings;
  settings.groupFileCount = 2;
  std::vector<CListEntry> rows(2002);
  // With two files a group, 2002 rows give 1001 labels, and row 1999 falls in the 1000th pair.
  const std::vector<std::string> labels = ComputeGroupLabels(GroupingKind::kCount, rows, settings);
  EXPECT_EQ(labels[1999], "Group 1000");
  EXPECT_EQ(labels[2001], "Group 1001");
  for (std::size_t i = 0; i < rows.size(); ++i)
    rows[i].groupLabel = labels[i];
  // Numbers are padded to three digits but never cut, so headers sort as text: "Group 1000" and
  // "Group 1001" come between "Group 100" and "Group 101".
  const std::vector<ListGroup> groups = BuildGroups(rows, kGroupLabelColumn);
  ASSERT_EQ(groups.size(), 1001u);
  EXPECT_EQ(groups[99].header, "Group 100");
  EXPECT_EQ(groups[100].header, "Group 1000");
  EXPECT_EQ(groups[101].header, "Group 1001");
  EXPECT_EQ(groups[102].header, "Group 101");
}

TEST(SortKeysGroupedBy, GroupColumnComesFirstAscending) {
  using C = ListColumn;
  const CSortKeys keys({{C::kName, true}, {C::kArtist, false}, {C::kAlbum, false}});
  // Column 4 groups by artist: its key moves to the front, ascending, leaving its old descending
  // place, while the other keys keep their order and direction.
  EXPECT_EQ(SortKeysGroupedBy(keys, 4).keys(),
            (std::vector<SortKey>{{C::kArtist, true}, {C::kName, true}, {C::kAlbum, false}}));

  const CSortKeys full({{C::kName, true},
                        {C::kPath, true},
                        {C::kType, true},
                        {C::kTag, true},
                        {C::kTitle, true},
                        {C::kDate, true}});
  // The group key is put first and the list stays at six keys, so the last one, Date, falls off.
  EXPECT_EQ(SortKeysGroupedBy(full, kGroupLabelColumn).keys(),
            (std::vector<SortKey>{{C::kGroup, true},
                                  {C::kName, true},
                                  {C::kPath, true},
                                  {C::kType, true},
                                  {C::kTag, true},
                                  {C::kTitle, true}}));
}

class GroupingTest : public ::testing::Test {
 protected:
  // A row whose file exists in the temporary folder.
  CListEntry Existing(const std::string& name) {
    // One byte is enough for the row to survive the missing-file check the grouping commands run.
    test::WriteFileBytes(dir / name, {0});
    CListEntry entry;
    entry.path = dir.path().string() + "/";
    entry.name = name;
    return entry;
  }

  test::TempDir dir;
  CVectorList list;
  CSettings settings;
};

TEST_F(GroupingTest, StartUpRestoresTheColumnWithoutBuildingAnything) {
  // Constructing with a column restores the state only: nothing is sorted or built, and values
  // outside the valid columns, above or below, leave the list ungrouped.
  EXPECT_TRUE(CGrouping(list, settings, 4).grouped());
  EXPECT_EQ(CGrouping(list, settings, 4).groupColumn(), 4);
  for (int invalid : {255, 999, -3, 19}) {
    const CGrouping grouping(list, settings, invalid);
    EXPECT_FALSE(grouping.groupView()) << invalid;
    EXPECT_EQ(grouping.groupColumn(), kNotGrouped) << invalid;
  }
  EXPECT_EQ(list.sorts, 0);
}

TEST_F(GroupingTest, GroupByColumnSortsAndDisableStopsGrouping) {
  for (const char* artist : {"b", "a", "b"}) {
    list.rows.push_back(Existing(std::string(artist) + std::to_string(list.rows.size())));
    list.rows.back().artist = artist;
  }
  CGrouping grouping(list, settings);
  // Grouping by a column puts its key first and sorts once, so the rows read a1, b0, b2 and the
  // second group holds rows 1 and 2.
  grouping.GroupByColumn(4);
  EXPECT_TRUE(grouping.grouped());
  EXPECT_EQ(grouping.groupColumn(), 4);
  EXPECT_EQ(list.keys.keys().front(), (SortKey{ListColumn::kArtist, true}));
  EXPECT_EQ(list.sorts, 1);
  EXPECT_EQ(Names(list.rows), (std::vector<std::string>{"a1", "b0", "b2"}));
  const std::vector<ListGroup> groups = grouping.Groups();
  ASSERT_EQ(groups.size(), 2u);
  EXPECT_EQ(groups[1].rows, (std::vector<std::size_t>{1, 2}));

  // With resort off, only the sort keys change and the sort count stays at one.
  grouping.GroupByColumn(6, /*resort=*/false);
  EXPECT_EQ(list.sorts, 1);
  EXPECT_EQ(list.keys.keys().front(), (SortKey{ListColumn::kAlbum, true}));

  grouping.GroupByColumn(kNotGrouped);
  EXPECT_FALSE(grouping.grouped());
  EXPECT_FALSE(grouping.groupView());
  EXPECT_TRUE(grouping.Groups().empty());
}

TEST_F(GroupingTest, CountCommandDropsDeadRowsLabelsAndResorts) {
  settings.groupFileCount = 2;
  for (const char* name : {"e", "d", "c", "b"})
    list.rows.push_back(Existing(name));
  CListEntry gone;
  gone.path = dir.path().string() + "/";
  gone.name = "gone.mp3";
  list.rows.insert(list.rows.begin() + 1, gone);
  list.rows[3].unreadable = true;  // "c"
  CListEntry cue = Existing("cue");
  cue.isCueTrack = true;
  list.rows.push_back(cue);

  CGrouping grouping(list, settings);
  // Rows are e, gone, d, c, b, cue; the command drops the missing gone.mp3 and the unreadable c
  // but keeps the cue track, labels e and d as group 1 and b and cue as group 2, then sorts by
  // group and name to d, e, b, cue.
  grouping.GroupByKind(GroupingKind::kCount);
  EXPECT_EQ(settings.groupingMode, 1);
  EXPECT_EQ(grouping.groupColumn(), kGroupLabelColumn);
  EXPECT_EQ(Names(list.rows), (std::vector<std::string>{"d", "e", "b", "cue"}));
  EXPECT_EQ(Labels(list.rows),
            (std::vector<std::string>{"Group 001", "Group 001", "Group 002", "Group 002"}));
  EXPECT_EQ(list.keys.keys().front(), (SortKey{ListColumn::kGroup, true}));
}

TEST_F(GroupingTest, SizeCommandAlsoDropsCueTracks) {
  settings.groupSizeMb = 1;
  list.rows = {Existing("a"), Existing("b")};
  list.rows[1].isCueTrack = true;
  CGrouping grouping(list, settings);
  // Unlike the count command, the size command drops cue tracks too.
  grouping.GroupByKind(GroupingKind::kSize);
  EXPECT_EQ(settings.groupingMode, 3);
  EXPECT_EQ(Names(list.rows), (std::vector<std::string>{"a"}));
}

TEST_F(GroupingTest, RefreshAfterAddingLabelsNewRowsByPositionWithoutResorting) {
  settings.groupFileCount = 2;
  list.rows = {Existing("z"), Existing("y"), Existing("x")};
  CGrouping grouping(list, settings);
  grouping.GroupByKind(GroupingKind::kCount);
  const int sorts = list.sorts;
  list.rows.push_back(Existing("a"));
  list.rows.push_back(Existing("b"));
  // Refreshing count grouping only relabels: y, z, x keep their sorted places and the appended a
  // and b continue the count by position, so b alone opens group 3.
  grouping.RefreshGrouping();
  EXPECT_EQ(list.sorts, sorts);
  EXPECT_EQ(Names(list.rows), (std::vector<std::string>{"y", "z", "x", "a", "b"}));
  EXPECT_EQ(Labels(list.rows), (std::vector<std::string>{"Group 001", "Group 001", "Group 002",
                                                         "Group 002", "Group 003"}));
  ASSERT_EQ(grouping.Groups().size(), 3u);
  EXPECT_EQ(grouping.Groups()[2].rows, (std::vector<std::size_t>{4}));
}

TEST_F(GroupingTest, RefreshByLengthRunsTheWholeCommandAgain) {
  settings.groupLengthSeconds = 10;
  list.rows = {Existing("b"), Existing("a")};
  list.rows[0].duration = 11;
  list.rows[1].duration = 1;
  CGrouping grouping(list, settings);
  grouping.GroupByKind(GroupingKind::kLength);
  // b, at 11 seconds, passes the 10-second limit by itself, so a starts group 2.
  EXPECT_EQ(Labels(list.rows), (std::vector<std::string>{"Group 001", "Group 002"}));
  const int sorts = list.sorts;
  CListEntry unreadable = Existing("c");
  unreadable.unreadable = true;
  list.rows.push_back(unreadable);
  // Length grouping reruns the whole command on refresh, so the new unreadable row is dropped and
  // the rows are sorted once more.
  grouping.RefreshGrouping();
  EXPECT_EQ(list.sorts, sorts + 1);
  EXPECT_EQ(Names(list.rows), (std::vector<std::string>{"b", "a"}));
}

TEST_F(GroupingTest, RefreshRegroupsAColumnWithoutResorting) {
  list.rows = {Existing("b"), Existing("a")};
  list.rows[0].album = "2";
  list.rows[1].album = "1";
  CGrouping grouping(list, settings, 6);
  // A restored column grouping refreshes by putting the album key first and grouping the rows as
  // they stand, without sorting, so header "1" holds row 1.
  grouping.RefreshGrouping();
  EXPECT_EQ(list.sorts, 0);
  EXPECT_EQ(list.keys.keys().front(), (SortKey{ListColumn::kAlbum, true}));
  ASSERT_EQ(grouping.Groups().size(), 2u);
  EXPECT_EQ(grouping.Groups()[0].header, "1");
  EXPECT_EQ(grouping.Groups()[0].rows, (std::vector<std::size_t>{1}));

  CGrouping ungrouped(list, settings);
  // With no grouping, a refresh changes nothing and leaves it ungrouped.
  ungrouped.RefreshGrouping();
  EXPECT_FALSE(ungrouped.grouped());
}

TEST(GroupingMenu, TextsShowTheLimits) {
  CSettings settings;
  settings.groupFileCount = 5;
  settings.groupLengthSeconds = 3725;
  settings.groupSizeMb = 20;
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByCount, false, settings), "Group By Count:  5");
  // Length limits show as hours, minutes and seconds, 3725 giving 01:02:05, and sizes with three
  // decimals.
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByLength, false, settings),
            "Group By Length (HH:MM::SS):  01:02:05");
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupBySize, false, settings),
            "Group By Size (MB):  20.000");
  // The true flag gives the shorter text, without the "Group " prefix.
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByCount, true, settings), "By Count:  5");
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByLength, true, settings),
            "By Length (HH:MM::SS):  01:02:05");
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupBySize, true, settings), "By Size (MB):  20.000");
  settings.groupLengthSeconds = 86399;
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByLength, true, settings),
            "By Length (HH:MM::SS):  23:59:59");
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kGroupByArtistAlbum, false, settings),
            "Group By Artist  +  Album");
  EXPECT_EQ(GroupingMenuText(GroupingCommandId::kDisableGrouping, true, settings), "Disable");
  // An id one past the last command has no text.
  EXPECT_EQ(GroupingMenuText(static_cast<GroupingCommandId>(kGroupingCommandCount), true, settings),
            "");
  EXPECT_FALSE(FindGroupingCommand(GroupingCommandId::kGroupByGenre)->inRowMenu);
}

TEST(GroupingMenu, CommandsRunAndCheckTheirGrouping) {
  CVectorList list;
  CSettings settings;
  CGrouping grouping(list, settings);
  const auto checked = [&] {
    std::vector<GroupingCommandId> ids;
    for (const GroupingCommand& command : GroupingCommands()) {
      if (GroupingCommandChecked(command.id, grouping, settings))
        ids.push_back(command.id);
    }
    return ids;
  };
  // A fresh controller checks only Disable.
  EXPECT_EQ(checked(), (std::vector<GroupingCommandId>{GroupingCommandId::kDisableGrouping}));

  for (const GroupingCommand& command : GroupingCommands()) {
    // Each command, run in turn, must leave itself as the only checked one; kind commands group by
    // the label column and store their mode, while column commands set their column.
    ASSERT_TRUE(RunGroupingCommand(command.id, grouping));
    EXPECT_EQ(checked(), (std::vector<GroupingCommandId>{command.id})) << command.mainText;
    if (command.kind == GroupingKind::kNone) {
      EXPECT_EQ(grouping.groupColumn(), command.column) << command.mainText;
    } else {
      EXPECT_EQ(grouping.groupColumn(), kGroupLabelColumn) << command.mainText;
      EXPECT_EQ(GroupingKindOf(settings.groupingMode), command.kind) << command.mainText;
    }
  }
  // An id past the last command is refused and returns false.
  EXPECT_FALSE(RunGroupingCommand(static_cast<GroupingCommandId>(kGroupingCommandCount), grouping));
  // Column grouping leaves "ClmMode" as it was.
  ASSERT_TRUE(RunGroupingCommand(GroupingCommandId::kGroupByPath, grouping));
  // The mode is still the one the size command stored earlier in the loop.
  EXPECT_EQ(GroupingKindOf(settings.groupingMode), GroupingKind::kSize);
  EXPECT_EQ(checked(), (std::vector<GroupingCommandId>{GroupingCommandId::kGroupByPath}));
}

}  // namespace
}  // namespace sundrel
