// The file list model without any file: entries built in memory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/list_columns.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/list_sort.h"

namespace sundrel {
namespace {

CListEntry Entry(const std::string& name, const std::string& path = "/music/") {
  CListEntry entry;
  entry.name = name;
  entry.path = path;
  return entry;
}

CListEntry CueTrack(const std::string& name, std::uint8_t number) {
  CListEntry entry = Entry(name);
  entry.isCueTrack = true;
  entry.trackNumber = number;
  return entry;
}

std::vector<std::string> Names(const CFileList& list) {
  std::vector<std::string> names;
  for (const CListEntry& entry : list.Entries())
    names.push_back(entry.name);
  return names;
}

void Fill(CFileList& list, const std::vector<CListEntry>& entries) {
  ASSERT_TRUE(list.Append(entries).has_value());
}

TEST(SplitTrackText, NumberAndTotal) {
  struct Case {
    const char* text;
    int number;
    int total;
  };
  const Case cases[] = {
      {"3/12", 3, 12}, {"7", 7, 0}, {"", 0, 0},      {"/5", 0, 5}, {" 04 / 09", 4, 9},
      {"1/2/3", 1, 2}, {"x", 0, 0}, {"300", 255, 0}, {"-3", 0, 0}, {"12a/3b", 12, 3},
  };
  for (const Case& c : cases) {
    std::uint8_t number = 99;
    std::uint8_t total = 99;
    SplitTrackText(c.text, number, total);
    EXPECT_EQ(number, c.number) << c.text;
    EXPECT_EQ(total, c.total) << c.text;
  }
}

TEST(ColumnText, StreamColumns) {
  CListEntry entry = Entry("a.mp3");
  entry.mpegVersion = 1;
  entry.layer = 3;
  entry.bitrateMode = 1;
  entry.sampleRate = 44100;
  entry.channels = 2;
  entry.bitrate = 128;
  entry.sizeMB = 3.14159;
  entry.duration = 3725.5;  // rounds to 1:02:06
  EXPECT_EQ(ColumnText(entry, ListColumn::kType), "MPEG-1  Layer III  CBR");
  EXPECT_EQ(ColumnText(entry, ListColumn::kSize), "3.14");
  EXPECT_EQ(ColumnText(entry, ListColumn::kDuration), "01:02:06");
  EXPECT_EQ(ColumnText(entry, ListColumn::kFrequency), "44100 Hz");
  EXPECT_EQ(ColumnText(entry, ListColumn::kChannel), "2 (Stereo)");
  EXPECT_EQ(ColumnText(entry, ListColumn::kBitrate), "128 kbps");
  EXPECT_EQ(ColumnText(entry, ListColumn::kPath), "/music/");

  entry.mpegVersion = 3;
  entry.layer = 1;
  entry.bitrateMode = 3;
  entry.channels = 1;
  entry.duration = 0.4;  // rounds to 0: no duration shown
  EXPECT_EQ(ColumnText(entry, ListColumn::kType), "MPEG-2.5  Layer I  ABR");
  EXPECT_EQ(ColumnText(entry, ListColumn::kChannel), "1 (Mono)");
  EXPECT_EQ(ColumnText(entry, ListColumn::kDuration), "");

  entry.mpegVersion = 2;
  entry.layer = 2;
  entry.bitrateMode = 2;
  entry.channels = 6;
  EXPECT_EQ(ColumnText(entry, ListColumn::kType), "MPEG-2  Layer II  VBR");
  EXPECT_EQ(ColumnText(entry, ListColumn::kChannel), "6");

  entry.unreadable = true;
  entry.duration = 10;
  entry.bitrate = 0;
  EXPECT_EQ(ColumnText(entry, ListColumn::kType), "Unknown");
  EXPECT_EQ(ColumnText(entry, ListColumn::kDuration), "");
  EXPECT_EQ(ColumnText(entry, ListColumn::kFrequency), "");
  EXPECT_EQ(ColumnText(entry, ListColumn::kBitrate), "");
}

TEST(ColumnText, ClockAndTimes) {
  EXPECT_EQ(FormatClock(0), "00:00:00");
  EXPECT_EQ(FormatClock(59), "00:00:59");
  EXPECT_EQ(FormatClock(360000 + 61), "100:01:01");  // hours past 99
  const char* zone = std::getenv("TZ");
  const std::string saved = zone != nullptr ? zone : "";
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatLastModified(1700000000), "2023/11/14 22:13:20");
  if (zone != nullptr)
    setenv("TZ", saved.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
}

TEST(StatusText, EmptyAndTotals) {
  EXPECT_EQ(ListStatusText({}), "No file");
  EXPECT_EQ(SelectionStatusText({}), " No file selected");
  EXPECT_EQ(ListStatusText({3, 12.345, 3599.9}), "3 file(s)   12.35 MB   00:59:59");
  EXPECT_EQ(SelectionStatusText({1, 0.5, 360001}), "1 file(s) selected, 0.50 MB   100:00:01");

  CFileList list;
  EXPECT_EQ(list.StatusText(), "No file");
  EXPECT_EQ(list.SelectionStatusText(), " No file selected");
  CListEntry a = Entry("a.mp3");
  a.sizeMB = 1.25;
  a.duration = 61.9;
  CListEntry b = Entry("b.mp3");
  b.sizeMB = 2.5;
  b.duration = 30;
  Fill(list, {a, b});
  list.Select(1, true);
  EXPECT_EQ(list.StatusText(), "2 file(s)   3.75 MB   00:01:31");
  EXPECT_EQ(list.SelectionStatusText(), "1 file(s) selected, 2.50 MB   00:00:30");
  list.RemoveAll();
  EXPECT_EQ(list.StatusText(), "No file");
  EXPECT_EQ(list.Totals().totalSeconds, 0);
}

TEST(SortKeys, ClickMovesColumnFirstAndKeepsSix) {
  CSortKeys keys;  // Name ascending
  ASSERT_EQ(keys.keys().size(), 1u);
  keys.Click(ListColumn::kName);  // a key already: reversed
  EXPECT_EQ(keys.keys(), (std::vector<SortKey>{{ListColumn::kName, false}}));
  keys.Click(ListColumn::kArtist);
  keys.Click(ListColumn::kAlbum);
  keys.Click(ListColumn::kArtist);  // leaves its place, reversed
  EXPECT_EQ(keys.keys(), (std::vector<SortKey>{{ListColumn::kArtist, false},
                                               {ListColumn::kAlbum, true},
                                               {ListColumn::kName, false}}));
  for (ListColumn column :
       {ListColumn::kTitle, ListColumn::kGenre, ListColumn::kDate, ListColumn::kTrack})
    keys.Click(column);
  ASSERT_EQ(keys.keys().size(), kMaxSortKeys);
  EXPECT_EQ(keys.keys().front().column, ListColumn::kTrack);
  EXPECT_EQ(keys.keys().back().column, ListColumn::kAlbum);  // Name fell off
}

TEST(SortEntries, SeveralKeysInTheFirstKeysDirection) {
  auto make = [](const char* name, const char* artist, int number, int total, double size) {
    CListEntry entry = Entry(name);
    entry.artist = artist;
    entry.trackNumber = static_cast<std::uint8_t>(number);
    entry.trackTotal = static_cast<std::uint8_t>(total);
    entry.sizeMB = size;
    return entry;
  };
  std::vector<CListEntry> entries = {
      make("e", "b", 2, 0, 9),  make("a", "B", 1, 0, 10), make("c", "b", 1, 12, 2),
      make("d", "a", 10, 0, 1), make("b", "b", 1, 3, 2),
  };
  // Artist then Track: byte order puts "B" before "a" and "b"; the track number compares as
  // a number (10 after 2) and the total breaks ties.
  std::vector<CListEntry> sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kArtist, true}, {ListColumn::kTrack, true}}));
  std::string order;
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "adbce");

  // The first key's direction applies to every key.
  sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kArtist, false}, {ListColumn::kTrack, true}}));
  order.clear();
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "ecbda");

  // Size is numeric (10 after 9); equal sizes keep their order.
  sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kSize, true}}));
  order.clear();
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "dcbea");
}

TEST(SortEntries, NumericColumnsAndDurations) {
  CListEntry low = Entry("low");
  CListEntry high = Entry("high");
  low.sampleRate = 8000;
  high.sampleRate = 44100;
  low.channels = 1;
  high.channels = 2;
  low.bitrate = 96;
  high.bitrate = 320;
  low.duration = 9 * 3600;     // "09:00:00"
  high.duration = 100 * 3600;  // "100:00:00" sorts after, although its text is smaller
  for (ListColumn column : {ListColumn::kFrequency, ListColumn::kChannel, ListColumn::kBitrate,
                            ListColumn::kDuration}) {
    EXPECT_LT(CompareColumn(low, high, column), 0) << static_cast<int>(column);
    EXPECT_GT(CompareColumn(high, low, column), 0) << static_cast<int>(column);
  }
}

TEST(FileList, ClickSortsAndLoadsKeepOrderWithoutKeys) {
  CFileList list;
  list.SetSortKeys(CSortKeys(std::vector<SortKey>{}));
  Fill(list, {Entry("b"), Entry("c"), Entry("a")});
  list.Sort();
  EXPECT_EQ(Names(list), (std::vector<std::string>{"b", "c", "a"}));
  list.ClickColumn(ListColumn::kName);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "c"}));
  list.ClickColumn(ListColumn::kName);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_FALSE(list.sortKeys().ascending());
}

TEST(FileList, SelectionCommands) {
  CFileList list;
  EXPECT_FALSE(list.SelectNext().has_value());
  Fill(list, {Entry("a"), Entry("b"), Entry("c")});
  // No selection: the first row.
  EXPECT_EQ(list.SelectNext(), 0u);
  EXPECT_EQ(list.SelectNext(), 1u);
  EXPECT_EQ(list.SelectNext(), 2u);
  EXPECT_EQ(list.SelectNext(), 0u);  // the first after the last
  EXPECT_EQ(list.SelectedRows(), (std::vector<std::size_t>{0}));
  list.Select(2, true);  // two selected: back to the first only
  EXPECT_EQ(list.SelectNext(), 0u);
  EXPECT_EQ(list.SelectedRows(), (std::vector<std::size_t>{0}));

  list.ReverseSelection();
  EXPECT_EQ(list.SelectedRows(), (std::vector<std::size_t>{1, 2}));
  list.SelectAll();
  EXPECT_EQ(list.SelectedRows().size(), 3u);
  list.SelectNone();
  EXPECT_TRUE(list.SelectedRows().empty());
}

TEST(FileList, MovesTakeTheFirstSelectedRow) {
  CFileList list;
  Fill(list, {Entry("a"), Entry("b"), Entry("c"), Entry("d")});
  EXPECT_FALSE(list.MoveUp().has_value());
  list.Select(2, true);
  list.Select(3, true);
  EXPECT_EQ(list.MoveUp(), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_EQ(list.MoveToTop(), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(list.MoveUp(), 0u);  // already at the top
  EXPECT_EQ(list.MoveToBottom(), 3u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "d", "c"}));
  list.SelectNone();
  list.Select(1, true);
  EXPECT_EQ(list.MoveDown(), 2u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "d", "b", "c"}));
  EXPECT_EQ(list.MoveToBottom(), 3u);
  EXPECT_EQ(list.MoveDown(), 3u);  // already at the bottom
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "d", "c", "b"}));
  EXPECT_EQ(list.SelectedRows(), (std::vector<std::size_t>{3}));  // the selection moved along
}

TEST(FileList, RemoveDuplicatesFollowsTheCueTrackRules) {
  CFileList list;
  Fill(list, {
                 Entry("Song.mp3"),             // 0 kept
                 Entry("song.MP3"),             // 1 same path in another letter case: removed
                 Entry("Song.mp3", "/other/"),  // 2 another folder: kept
                 CueTrack("image.mp3", 1),      // 3 kept
                 CueTrack("IMAGE.mp3", 1),      // 4 same track of the same file: removed
                 CueTrack("image.mp3", 2),      // 5 another track: kept
                 Entry("image.mp3"),            // 6 a file row never duplicates a cue track: kept
                 Entry("Image.mp3"),            // 7 duplicates row 6: removed
                 CueTrack("song.mp3", 1),       // 8 a cue track is no duplicate of a file row: kept
             });
  EXPECT_EQ(list.RemoveDuplicates(), 3u);
  std::vector<std::string> rows;
  for (const CListEntry& e : list.Entries())
    rows.push_back(e.path + e.name + (e.isCueTrack ? "#" + std::to_string(e.trackNumber) : ""));
  EXPECT_EQ(rows, (std::vector<std::string>{"/music/Song.mp3", "/other/Song.mp3",
                                            "/music/image.mp3#1", "/music/image.mp3#2",
                                            "/music/image.mp3", "/music/song.mp3#1"}));
}

TEST(FileList, RemoveEntriesByFlag) {
  CListEntry missing = Entry("missing.mp3", "/no/such/folder/");
  CListEntry present = Entry("", "/");  // "/" exists
  CListEntry unreadable = Entry("", "/");
  unreadable.unreadable = true;
  CListEntry cue = CueTrack("", 1);
  cue.path = "/";
  struct Case {
    bool missing, unreadable, cue;
    std::size_t removed;
  };
  for (const Case& c :
       {Case{true, false, false, 1}, Case{false, true, false, 1}, Case{false, false, true, 1},
        Case{true, true, true, 3}, Case{false, false, false, 0}}) {
    CFileList list;
    Fill(list, {missing, present, unreadable, cue});
    EXPECT_EQ(list.RemoveEntries(c.missing, c.unreadable, c.cue), c.removed);
    EXPECT_EQ(list.size(), 4 - c.removed);
  }
}

TEST(FileList, RemoveSelectedKeepsTotalsRight) {
  CFileList list;
  CListEntry a = Entry("a");
  a.sizeMB = 1;
  CListEntry b = Entry("b");
  b.sizeMB = 2;
  Fill(list, {a, b, a});
  list.Select(1, true);
  EXPECT_EQ(list.RemoveSelected(), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "a"}));
  EXPECT_DOUBLE_EQ(list.Totals().totalMB, 2.0);
}

TEST(FileList, AppendAsksWhetherTheRowsAreStillWanted) {
  CFileList list;
  EXPECT_EQ(list.Append({Entry("a")}), 0u);
  EXPECT_FALSE(list.Append({Entry("b")}, [] { return false; }).has_value());
  EXPECT_EQ(list.Append({Entry("c"), Entry("d")}, [] { return true; }), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "d"}));
}

}  // namespace
}  // namespace sundrel
