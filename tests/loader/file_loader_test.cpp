// The loader thread: what a load adds and in which order, and how loads stop, replace each
// other and hand their rows over.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/settings.h"
#include "engine/mpa/mpa_source.h"
#include "engine/mpa/vbr_header.h"
#include "engine/tasks/progress_record.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Records what the loader reports (on the test's own thread, which owns the list).
class CRecordingListener : public IFileLoaderListener {
 public:
  void OnLoadStarted() override { events.push_back("started"); }
  void OnEntriesAdded(std::size_t first, std::size_t count) override {
    events.push_back("added " + std::to_string(first) + "+" + std::to_string(count));
  }
  void OnProgress(const std::string& text) override { progress.push_back(text); }
  void OnMessage(const std::string& text, const std::string&, MessageIcon) override {
    messages.push_back(text);
  }
  void OnLoadFinished(bool cancelled, bool replaced) override {
    events.push_back(std::string("finished") + (cancelled ? " cancelled" : "") +
                     (replaced ? " replaced" : ""));
  }

  std::vector<std::string> events;
  std::vector<std::string> progress;
  std::vector<std::string> messages;
};

// The loader's wake callback as a gate: while closed, the loader thread stands in each wake
// until the test lets it through, so the test can take the reports one wake at a time.
class CWakeGate {
 public:
  std::function<void()> Wake() {
    return [this] {
      std::unique_lock<std::mutex> lock(mutex_);
      ++wakes_;
      if (!closed_)
        return;
      const std::uint64_t ticket = arrivals_++;
      changed_.notify_all();
      changed_.wait(lock, [&] { return !closed_ || released_ > ticket; });
    };
  }
  void Close() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = true;
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    closed_ = false;
    changed_.notify_all();
  }
  // Waits until the loader stands at the closed gate.
  void WaitForArrival() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return arrivals_ > released_; });
  }
  void LetOneThrough() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++released_;
    changed_.notify_all();
  }
  std::uint64_t wakes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return wakes_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool closed_ = false;
  std::uint64_t arrivals_ = 0;
  std::uint64_t released_ = 0;
  std::uint64_t wakes_ = 0;
};

std::vector<std::string> Names(const CFileList& list) {
  std::vector<std::string> names;
  for (const CListEntry& entry : list.Entries())
    names.push_back(entry.name);
  return names;
}

class FileLoaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Loads keep the order they read in unless a test sets keys.
    list_.SetSortKeys(CSortKeys(std::vector<SortKey>{}));
  }

  void Put(const fs::path& file, test::Fixture fixture = test::Fixture::kMpeg1L3Cbr128Stereo) {
    fs::create_directories(file.parent_path());
    fs::copy_file(test::GetFixture(fixture), file);
  }

  // A folder of every type in mixed letter case, a sheet, a text file and two levels of
  // subfolders.
  fs::path MakeTree() {
    const fs::path top = dir_ / "top";
    Put(top / "b.mp3");
    Put(top / "a.MP3");
    Put(top / "c.Mp2", test::Fixture::kMpeg1L2Stereo);
    fs::create_directories(top);
    fs::copy_file(test::CorpusDir() / "tinytag/mpeg1_44_1khz.mp1", top / "z.mp1");
    fs::copy_file(test::CorpusDir() / "tinytag/mpeg1_44_1khz.mp1", top / "d.MP1");
    test::WriteFileBytes(top / "notes.txt", {'x'});
    test::WriteFileBytes(top / "a.cue", {'x'});
    Put(top / "sub" / "e.mp3");
    Put(top / "sub" / "deeper" / "f.mp2", test::Fixture::kMpeg1L2Mono);
    Put(top / "sub2" / "g.mp3");
    return top;
  }

  // With the gate closed: takes the reports after every wake until the load has ended, so
  // that no progress text is folded into a later one.
  void TakeEachReport(CFileLoader& loader) {
    while (loader.HasPendingWork()) {
      gate_.WaitForArrival();
      loader.TakeFinished();
      gate_.LetOneThrough();
    }
    gate_.Open();
    loader.Wait();
  }

  test::TempDir dir_;
  CFileList list_;
  CRecordingListener listener_;
  CWakeGate gate_;
  LoadOptions options_;
};

TEST_F(FileLoaderTest, FolderOrderByExtensionThenSubfolders) {
  const fs::path top = MakeTree();
  {
    CFileLoader loader(list_, listener_);
    loader.AddFolder(top, false, options_);
    loader.Wait();
  }
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"d.MP1", "z.mp1", "c.Mp2", "a.MP3", "b.mp3"}));
  EXPECT_EQ(list_.Entry(0)->path, top.string() + "/");

  list_.RemoveAll();
  CFileLoader loader(list_, listener_, gate_.Wake());
  gate_.Close();
  loader.AddFolder(top, true, options_);
  TakeEachReport(loader);
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"d.MP1", "z.mp1", "c.Mp2", "a.MP3", "b.mp3",
                                                    "e.mp3", "f.mp2", "g.mp3"}));
  for (const CListEntry& entry : list_.Entries())
    EXPECT_FALSE(entry.unreadable) << entry.name;
  EXPECT_NE(std::find(listener_.progress.begin(), listener_.progress.end(),
                      "Scanning  " + (top / "sub" / "deeper").string()),
            listener_.progress.end());
  EXPECT_NE(std::find(listener_.progress.begin(), listener_.progress.end(),
                      "Reading  " + (top / "b.mp3").string()),
            listener_.progress.end());

  // The "Filter" setting decides which types count.
  CSettings settings;
  settings.fileTypes = 2;  // MP3 only
  list_.RemoveAll();
  loader.AddFolder(top, true, LoadOptionsFromSettings(settings));
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"a.MP3", "b.mp3", "e.mp3", "g.mp3"}));
}

TEST_F(FileLoaderTest, FolderFilesAndSubfoldersInNaturalOrder) {
  // Numbered files come as a file manager lists them, and so does a join of the folder.
  const fs::path top = dir_ / "numbered";
  for (const char* name : {"10.mp3", "9.mp3", "1.mp3", "2.mp3", "Track 3.mp3", "track 20.mp3"})
    Put(top / name);
  Put(top / "disc 10" / "a.mp3");
  Put(top / "disc 9" / "b.mp3");
  Put(top / "Disc 2" / "c.mp3");
  CFileLoader loader(list_, listener_);
  loader.AddFolder(top, true, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_),
            (std::vector<std::string>{"1.mp3", "2.mp3", "9.mp3", "10.mp3", "Track 3.mp3",
                                      "track 20.mp3", "c.mp3", "b.mp3", "a.mp3"}));
}

TEST_F(FileLoaderTest, EndOfLoadSortsAndReports) {
  const fs::path top = MakeTree();
  list_.SetSortKeys(CSortKeys());  // Name ascending
  CFileLoader loader(list_, listener_);
  loader.AddFolder(top, false, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"a.MP3", "b.mp3", "c.Mp2", "d.MP1", "z.mp1"}));
  // Taken at once, the batches of the five files become one append.
  EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "added 0+5", "finished"}));
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_EQ(list_.StatusText().rfind("5 file(s)   ", 0), 0u) << list_.StatusText();
}

TEST_F(FileLoaderTest, AFolderLinkedIntoItselfIsReadOnce) {
  const fs::path top = dir_ / "loop";
  Put(top / "a.mp3");
  fs::create_directory_symlink(top, top / "again");
  fs::create_directory_symlink(top / "again", top / "more");
  CFileLoader loader(list_, listener_);
  loader.AddFolder(top, true, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"a.mp3"}));
}

TEST_F(FileLoaderTest, TreeSelectionClearsUnlessShiftIsHeld) {
  const fs::path top = MakeTree();
  Put(dir_ / "other" / "x.mp3");
  CFileLoader loader(list_, listener_);
  loader.SelectTreeFolder(dir_ / "other", false, false, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"x.mp3"}));
  loader.SelectTreeFolder(top / "sub", false, true, options_);  // Shift: keep the rows
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"x.mp3", "e.mp3"}));
  loader.SelectTreeFolder(top / "sub", true, false, options_);  // Ctrl: with subfolders
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"e.mp3", "f.mp2"}));
  loader.SelectTreeFolder(dir_ / "nowhere", true, false, options_);  // no such folder
  loader.Wait();
  EXPECT_EQ(list_.size(), 2u);
}

TEST_F(FileLoaderTest, PastedPathsAndCueSheets) {
  const fs::path top = MakeTree();
  Put(dir_ / "image.mp3");
  const std::string sheet =
      "FILE \"image.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "  TRACK 02 AUDIO\n    INDEX 01 00:03:00\n";
  test::WriteFileBytes(dir_ / "image.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  test::WriteFileBytes(dir_ / "readme.txt", {'x'});
  CFileLoader loader(list_, listener_);
  ASSERT_TRUE(loader.AddPaths({top / "sub", dir_ / "image.mp3", dir_ / "image.cue",
                               dir_ / "readme.txt", dir_ / "image.mp3"},
                              options_));
  loader.Wait();
  const std::vector<CListEntry> rows = list_.Entries();
  ASSERT_EQ(rows.size(), 6u);
  EXPECT_EQ(rows[0].name, "e.mp3");  // the folder with its subfolders
  EXPECT_EQ(rows[1].name, "f.mp2");
  EXPECT_EQ(rows[2].name, "image.mp3");
  EXPECT_FALSE(rows[2].isCueTrack);
  EXPECT_TRUE(rows[3].isCueTrack);
  EXPECT_EQ(rows[3].trackNumber, 1);
  EXPECT_TRUE(rows[4].isCueTrack);
  EXPECT_EQ(rows[4].trackNumber, 2);
  EXPECT_EQ(rows[4].trackStartSample, 3u * 44100 * 2);
  EXPECT_EQ(rows[5].name, "image.mp3");  // a file already listed gets a second row

  // Add Cue File(s) takes sheets one by one.
  list_.RemoveAll();
  ASSERT_TRUE(loader.AddCueSheets({dir_ / "image.cue", dir_ / "missing.cue"}, options_));
  loader.Wait();
  EXPECT_EQ(list_.size(), 2u);
  // Each import tells which file stands in for the one the sheet names; the refusal names
  // the sheet it is about.
  const std::string standIn = (dir_ / "image.cue").string() + ": " + (dir_ / "image.wav").string() +
                              " not found; its tracks are read from " +
                              (dir_ / "image.mp3").string();
  EXPECT_EQ(listener_.messages,
            (std::vector<std::string>{standIn, standIn,
                                      (dir_ / "missing.cue").string() + ": Couldn't open file!"}));
}

TEST_F(FileLoaderTest, PastesAndSheetsWaitForNoLoad) {
  const fs::path top = MakeTree();
  CFileLoader loader(list_, listener_, gate_.Wake());
  gate_.Close();
  loader.AddFolder(top, false, options_);
  gate_.WaitForArrival();
  EXPECT_TRUE(loader.IsLoading());
  EXPECT_FALSE(loader.AddPaths({top / "b.mp3"}, options_));  // dropped
  EXPECT_FALSE(loader.AddCueSheets({top / "a.cue"}, options_));
  gate_.Open();
  loader.Wait();
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_EQ(list_.size(), 5u);
  EXPECT_TRUE(loader.AddPaths({top / "b.mp3"}, options_));
  loader.Wait();
  EXPECT_EQ(list_.size(), 6u);
}

TEST_F(FileLoaderTest, CancelEndsTheLoadAfterTheFileBeingRead) {
  const fs::path top = MakeTree();
  CFileLoader loader(list_, listener_, gate_.Wake());
  gate_.Close();
  loader.AddFolder(top, true, options_);
  // Step until the loader is about to read the first file.
  for (;;) {
    gate_.WaitForArrival();
    loader.TakeFinished();
    if (!listener_.progress.empty() && listener_.progress.back().rfind("Reading", 0) == 0)
      break;
    gate_.LetOneThrough();
  }
  loader.Cancel();
  EXPECT_FALSE(loader.IsLoading());
  gate_.Open();
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"d.MP1"}));
  EXPECT_EQ(listener_.events.back(), "finished cancelled");
}

TEST_F(FileLoaderTest, ANewLoadReplacesTheRunningOneWithoutWaitingForIt) {
  const fs::path top = MakeTree();
  Put(dir_ / "other" / "x.mp3");
  CFileLoader loader(list_, listener_, gate_.Wake());
  gate_.Close();
  loader.AddFolder(top, true, options_);
  // Step until the first load has handed over its first rows.
  for (;;) {
    gate_.WaitForArrival();
    loader.TakeFinished();
    if (!list_.empty())
      break;
    gate_.LetOneThrough();
  }
  // The first load stands still; the tree selection returns at once and clears the list,
  // and nothing of the first load may come after that.
  loader.SelectTreeFolder(dir_ / "other", false, false, options_);
  EXPECT_TRUE(list_.empty());
  EXPECT_TRUE(loader.IsLoading());
  gate_.Open();
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"x.mp3"}));
  // The loads ran one after the other.
  EXPECT_EQ(listener_.events,
            (std::vector<std::string>{"started", "added 0+1", "finished cancelled replaced",
                                      "started", "added 0+1", "finished"}));
  EXPECT_FALSE(loader.IsLoading());
}

// Unreadable files stay listed as "Unknown"; the load names each once, with its reason, in one
// message at its end, never one box per file.
TEST_F(FileLoaderTest, UnreadableFilesAreNamedOnceInOneMessage) {
  test::WriteFileBytes(dir_ / "broken.mp3", std::vector<std::uint8_t>(4000, 'x'));
  test::WriteFileBytes(dir_ / "empty.mp3", {});
  test::WriteFileBytes(dir_ / "wave.mp3",
                       test::WaveFileBytes(1, std::vector<std::uint8_t>(200000, 0x11)));
  test::WriteFileBytes(dir_ / "locked.mp3", std::vector<std::uint8_t>(4000, 'x'));
  const test::CUnreadableFile locked(dir_ / "locked.mp3");
  std::vector<std::filesystem::path> files = {dir_ / "broken.mp3", dir_ / "gone.mp3",
                                              dir_ / "empty.mp3", dir_ / "wave.mp3"};
  std::vector<UnreadableFile> expected = {
      {(dir_ / "broken.mp3").string(), "not MPEG audio"},
      {(dir_ / "gone.mp3").string(), "no such file"},
      {(dir_ / "empty.mp3").string(), "empty file (0 bytes)"},
      {(dir_ / "wave.mp3").string(), "not MPEG audio (a WAVE file of format 0x0001)"},
  };
  if (locked.effective()) {
    files.push_back(dir_ / "locked.mp3");
    expected.push_back({(dir_ / "locked.mp3").string(), "cannot be read (Permission denied)"});
  }
  CFileLoader loader(list_, listener_);
  loader.AddFiles(files, options_);
  loader.Wait();
  const std::vector<CListEntry> rows = list_.Entries();
  ASSERT_EQ(rows.size(), files.size());
  for (const CListEntry& row : rows)
    EXPECT_TRUE(row.unreadable) << row.name;
  EXPECT_EQ(listener_.messages, std::vector<std::string>{UnreadableFilesMessage(expected)});
  EXPECT_EQ(UnreadableFilesMessage({expected[0]}),
            "This file cannot be read as MPEG audio and is listed as \"Unknown\":\n" +
                expected[0].path + ": not MPEG audio");
  if (!locked.effective()) {
    GTEST_SKIP() << "read permission cannot be taken away here (running as root?)";
  }
}

// A file cut short whose Xing frame still speaks of the whole: the list shows the frames
// present, and the load's one message says what the header claims beside them.
TEST_F(FileLoaderTest, AFileCutShortIsListedWithItsFramesAndItsHeaderClaimIsNamed) {
  const fs::path wav = test::MakeWav("loader_sweep_30s.wav", 44100, 2,
                                     {"synth", "30.5", "sine", "200-3000", "vol", "0.5"});
  const fs::path whole = test::MakeEncoded("loader_sweep_30s_v2.mp3", wav, "lame", {"-V", "2"});
  std::uint64_t headerFrames = 0;
  std::uint64_t cutAt = 0;
  const std::int64_t kept = 402;  // 10.5 s
  {
    CMPASource source(whole.string());
    ASSERT_NE(source.GetVBRHeader(), nullptr);
    headerFrames = source.GetVBRHeader()->frames;
    std::optional<CMPAFrameRef> frame = GatherSourceFacts(source).firstAudioFrame;
    for (std::int64_t i = 0; i < kept && frame; ++i)
      frame = source.LocateFrame(FrameSearch::Next, &*frame);
    ASSERT_TRUE(frame);
    cutAt = frame->offset + 100;  // into the frame after the last whole one
  }
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(whole);
  bytes.resize(cutAt);
  const fs::path cutShort = dir_ / "short.mp3";
  test::WriteFileBytes(cutShort, bytes);
  fs::copy_file(whole, dir_ / "whole.mp3");

  CFileLoader loader(list_, listener_);
  loader.AddFiles({dir_ / "whole.mp3", cutShort}, options_);
  loader.Wait();
  const std::vector<CListEntry> rows = list_.Entries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].totalSamples, headerFrames * 1152 * 2);
  EXPECT_EQ(rows[1].totalSamples, static_cast<std::uint64_t>(kept) * 1152 * 2);
  const auto clock = [](std::uint64_t frames) {
    return FormatClock(static_cast<std::int64_t>(frames * 1152 / 44100));
  };
  ASSERT_EQ(clock(headerFrames), "00:00:30");
  EXPECT_EQ(
      listener_.messages,
      std::vector<std::string>{
          "This file is shorter than its header says and is listed with the frames present:\n" +
          cutShort.string() + ": its header claims 00:00:30, the frames present last " +
          clock(static_cast<std::uint64_t>(kept))});
}

// Rows that a replaced load had finished but the owner had not yet taken are dropped, and
// the wake comes once for all that waits, not once per report.
TEST_F(FileLoaderTest, BatchesOfAReplacedLoadWaitingToBeTakenAreDropped) {
  const fs::path top = MakeTree();
  Put(dir_ / "other" / "x.mp3");
  CFileLoader loader(list_, listener_, gate_.Wake());
  gate_.Close();
  loader.AddFolder(top, false, options_);
  // Let the first load read files without taking any of its reports.
  gate_.WaitForArrival();
  gate_.Open();
  while (loader.IsLoading())
    std::this_thread::yield();
  EXPECT_EQ(gate_.wakes(), 1u);  // nothing taken since the first wake: no second one
  EXPECT_TRUE(list_.empty());    // nothing reaches the list before the owner takes it

  loader.SelectTreeFolder(dir_ / "other", false, false, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"x.mp3"}));
  EXPECT_EQ(listener_.events, (std::vector<std::string>{"started", "finished replaced", "started",
                                                        "added 0+1", "finished"}));
}

}  // namespace
}  // namespace sundrel
