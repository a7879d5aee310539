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
  list.Append(entries);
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
  entry.layer = MpegLayer::kIII;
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
  entry.layer = MpegLayer::kI;
  entry.bitrateMode = 3;
  entry.channels = 1;
  entry.duration = 0.4;  // rounds to 0: no duration shown
  EXPECT_EQ(ColumnText(entry, ListColumn::kType), "MPEG-2.5  Layer I  ABR");
  EXPECT_EQ(ColumnText(entry, ListColumn::kChannel), "1 (Mono)");
  EXPECT_EQ(ColumnText(entry, ListColumn::kDuration), "");

  entry.mpegVersion = 2;
  entry.layer = MpegLayer::kII;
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
  EXPECT_EQ(list.SelectionStatusText({}), " No file selected");
  CListEntry a = Entry("a.mp3");
  a.sizeMB = 1.25;
  a.duration = 61.9;
  CListEntry b = Entry("b.mp3");
  b.sizeMB = 2.5;
  b.duration = 30;
  Fill(list, {a, b});
  EXPECT_EQ(list.StatusText(), "2 file(s)   3.75 MB   00:01:31");
  // Rows past the end and a row twice count once or not at all.
  EXPECT_EQ(list.SelectionStatusText({1, 7, 1}), "1 file(s) selected, 2.50 MB   00:00:30");
  // The totals follow rows that go and come, not only the load's appends.
  list.RemoveRows({0});
  EXPECT_EQ(list.StatusText(), "1 file(s)   2.50 MB   00:00:30");
  Fill(list, {a});
  EXPECT_EQ(list.StatusText(), "2 file(s)   3.75 MB   00:01:31");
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
  // Artist then Track: "B" and "b" are one artist, so the track decides between them; the
  // track number compares as a number (10 after 2) and the total breaks ties.
  std::vector<CListEntry> sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kArtist, true}, {ListColumn::kTrack, true}}));
  std::string order;
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "dabce");

  // The first key's direction applies to every key.
  sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kArtist, false}, {ListColumn::kTrack, true}}));
  order.clear();
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "ecbad");

  // Size is numeric (10 after 9); equal sizes keep their order.
  sorted = entries;
  SortEntries(sorted, CSortKeys({{ListColumn::kSize, true}}));
  order.clear();
  for (const CListEntry& e : sorted)
    order += e.name;
  EXPECT_EQ(order, "dcbea");
}

TEST(SortEntries, TextsInNaturalOrder) {
  // Names as a file manager lists them, so that the list's order, the join order, is
  // rel8, rel9, rel88 and not rel88, rel8, rel9 or rel9, rel88, rel8.
  const std::vector<std::string> expected = {"rel01.mp3", "rel1.mp3",  "Rel2.mp3", "rel8.mp3",
                                             "rel9.mp3",  "rel10.mp3", "rel88.mp3"};
  for (ListColumn column : {ListColumn::kName, ListColumn::kTitle, ListColumn::kPath}) {
    std::vector<CListEntry> entries;
    for (const char* name :
         {"rel9.mp3", "rel88.mp3", "rel8.mp3", "rel10.mp3", "Rel2.mp3", "rel1.mp3", "rel01.mp3"}) {
      CListEntry entry = Entry(name, std::string("/music/") + name + "/");
      entry.title = name;
      entries.push_back(entry);
    }
    SortEntries(entries, CSortKeys({{column, true}}));
    std::vector<std::string> names;
    for (const CListEntry& e : entries)
      names.push_back(e.name);
    EXPECT_EQ(names, expected) << static_cast<int>(column);
  }

  // Texts alike but for case or leading zeros leave the choice to the next key; only when
  // every key ties so do the bytes decide, so that the order never depends on the input's.
  CListEntry a = Entry("Disc 01.mp3");
  CListEntry b = Entry("disc 1.mp3");
  a.trackNumber = 2;
  b.trackNumber = 1;
  const CSortKeys byNameThenTrack({{ListColumn::kName, true}, {ListColumn::kTrack, true}});
  EXPECT_GT(CompareEntries(a, b, byNameThenTrack), 0);
  EXPECT_LT(CompareEntries(b, a, byNameThenTrack), 0);
  b.trackNumber = 2;
  EXPECT_LT(CompareEntries(a, b, byNameThenTrack), 0);  // "D" before "d"
  EXPECT_GT(CompareEntries(b, a, byNameThenTrack), 0);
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

TEST(FileList, NextSelectedRow) {
  EXPECT_FALSE(NextSelectedRow({}, 0).has_value());
  EXPECT_EQ(NextSelectedRow({}, 3), 0u);  // no selection: the first row
  EXPECT_EQ(NextSelectedRow({0}, 3), 1u);
  EXPECT_EQ(NextSelectedRow({2}, 3), 0u);     // the first after the last
  EXPECT_EQ(NextSelectedRow({0, 2}, 3), 0u);  // two selected: back to the first only
  EXPECT_EQ(NextSelectedRow({1, 1}, 3), 2u);  // one row named twice is one row
}

TEST(FileList, MovesTakeTheFirstSelectedRow) {
  CFileList list;
  Fill(list, {Entry("a"), Entry("b"), Entry("c"), Entry("d")});
  EXPECT_FALSE(list.MoveUp({}).has_value());
  EXPECT_EQ(list.MoveUp({3, 2}), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "c", "b", "d"}));
  EXPECT_EQ(list.MoveToTop({1}), 0u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"c", "a", "b", "d"}));
  EXPECT_EQ(list.MoveUp({0}), 0u);  // already at the top
  EXPECT_EQ(list.MoveToBottom({0}), 3u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "b", "d", "c"}));
  EXPECT_EQ(list.MoveDown({1}), 2u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "d", "b", "c"}));
  EXPECT_EQ(list.MoveToBottom({2}), 3u);
  EXPECT_EQ(list.MoveDown({3}), 3u);  // already at the bottom
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "d", "c", "b"}));
  EXPECT_FALSE(list.MoveDown({9}).has_value());  // a row that is not there
}

// Writes down every notification and checks that each "End" follows its "Begin" and that the
// rows it was told of are what the list holds after each change.
class CRecordingObserver : public IFileListObserver {
 public:
  explicit CRecordingObserver(const CFileList& list) : list_(list) {}
  void BeginInsertRows(std::size_t first, std::size_t count) override {
    Begin("insert " + Span(first, count), list_.size());
  }
  void EndInsertRows() override { End(); }
  void BeginRemoveRows(std::size_t first, std::size_t count) override {
    Begin("remove " + Span(first, count), list_.size());
  }
  void EndRemoveRows() override { End(); }
  void BeginMoveRow(std::size_t from, std::size_t to) override {
    Begin("move " + std::to_string(from) + "->" + std::to_string(to), list_.size());
  }
  void EndMoveRow() override { End(); }
  void RowsChanged(std::size_t first, std::size_t count) override {
    EXPECT_TRUE(open_.empty());
    log_.push_back("changed " + Span(first, count));
  }
  void BeginReorder() override {
    before_ = Names(list_);
    Begin("reorder", list_.size());
  }
  void EndReorder(const std::vector<std::size_t>& newRowOfOld) override {
    // The permutation must carry every old row to the place it now has.
    ASSERT_EQ(newRowOfOld.size(), before_.size());
    const std::vector<std::string> after = Names(list_);
    for (std::size_t i = 0; i < before_.size(); ++i)
      EXPECT_EQ(after[newRowOfOld[i]], before_[i]);
    End();
  }
  void BeginReset() override { Begin("reset", list_.size()); }
  void EndReset() override {
    EXPECT_TRUE(list_.empty());
    End();
  }

  std::vector<std::string> log_;
  std::vector<std::size_t> sizes_;  // the list's size at each "Begin" and "End"

 private:
  static std::string Span(std::size_t first, std::size_t count) {
    return std::to_string(first) + "+" + std::to_string(count);
  }
  void Begin(const std::string& what, std::size_t size) {
    EXPECT_TRUE(open_.empty()) << "nested " << what;
    open_ = what;
    sizes_.push_back(size);
  }
  void End() {
    EXPECT_FALSE(open_.empty());
    log_.push_back(open_);
    open_.clear();
    sizes_.push_back(list_.size());
  }

  const CFileList& list_;
  std::string open_;
  std::vector<std::string> before_;
};

TEST(FileList, ObserverHearsExactlyWhatChanged) {
  CFileList list;
  CRecordingObserver observer(list);
  list.SetObserver(&observer);
  list.SetSortKeys(CSortKeys(std::vector<SortKey>{}));

  list.Append({});  // nothing to tell
  Fill(list, {Entry("c"), Entry("a"), Entry("e"), Entry("b"), Entry("d")});
  list.Append({Entry("f")});
  list.MoveToTop({2});
  list.MoveUp({0});  // no move: nothing to tell
  list.MoveDown({0});
  list.ClickColumn(ListColumn::kName);
  list.Sort();  // in order already: nothing to tell
  list.RemoveRows({0, 2, 3, 5});
  list.SetGroupLabels({"x", "y"});
  list.RenameFile("/music/e", "E");
  list.RemoveEntries(false, false, false);  // removes nothing
  list.RemoveAll();
  list.RemoveAll();  // empty already

  EXPECT_EQ(observer.log_,
            (std::vector<std::string>{"insert 0+5", "insert 5+1", "move 2->0", "move 0->1",
                                      "reorder", "remove 5+1", "remove 2+2", "remove 0+1",
                                      "changed 0+2", "changed 1+1", "reset"}));
  // Each removal was told in the numbering the observer had: from the last run backwards.
  EXPECT_EQ(observer.sizes_,
            (std::vector<std::size_t>{0, 5, 5, 6, 6, 6, 6, 6, 6, 6, 6, 5, 5, 3, 3, 2, 2, 0}));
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
  EXPECT_EQ(list.RemoveRows({1}), 1u);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a", "a"}));
  EXPECT_DOUBLE_EQ(list.Totals().totalMB, 2.0);
}

}  // namespace
}  // namespace sundrel
