// The loader thread: what a load adds and in which order, and how loads stop, replace each
// other and hand their rows over.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "engine/tasks/settings.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Records what the loader reports. With the gate closed, the loader waits in OnProgress
// (before it reads a file) until the test opens it.
class CRecordingListener : public IFileLoaderListener {
 public:
  void OnLoadStarted() override { Log("started"); }
  void OnEntriesAdded(std::size_t first, std::size_t count) override {
    Log("added " + std::to_string(first) + "+" + std::to_string(count));
  }
  void OnProgress(const std::string& text) override {
    std::unique_lock<std::mutex> lock(mutex_);
    progress.push_back(text);
    if (text.rfind(gatePrefix_, 0) != 0)
      return;
    ++waiting_;
    changed_.notify_all();
    changed_.wait(lock, [this] { return open_; });
    --waiting_;
  }
  void OnMessage(const std::string& text, const std::string&, MessageIcon) override {
    std::lock_guard<std::mutex> lock(mutex_);
    messages.push_back(text);
  }
  void OnLoadFinished(bool cancelled, bool replaced) override {
    Log(std::string("finished") + (cancelled ? " cancelled" : "") + (replaced ? " replaced" : ""));
  }

  // Only progress texts that start with `prefix` stop at the gate.
  void CloseGate(const std::string& prefix = "") {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = false;
    gatePrefix_ = prefix;
  }
  void OpenGate() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }
  // Waits until the loader stands at the closed gate.
  void WaitAtGate() {
    std::unique_lock<std::mutex> lock(mutex_);
    changed_.wait(lock, [this] { return waiting_ > 0; });
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> lock(mutex_);
    return events;
  }

  std::vector<std::string> progress;
  std::vector<std::string> messages;

 private:
  void Log(const std::string& event) {
    std::lock_guard<std::mutex> lock(mutex_);
    events.push_back(event);
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  bool open_ = true;
  std::string gatePrefix_;
  int waiting_ = 0;
  std::vector<std::string> events;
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

  test::TempDir dir_;
  CFileList list_;
  CRecordingListener listener_;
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
  CFileLoader loader(list_, listener_);
  loader.AddFolder(top, true, options_);
  loader.Wait();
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
  settings.filter = 2;  // MP3 only
  list_.RemoveAll();
  loader.AddFolder(top, true, LoadOptionsFromSettings(settings));
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"a.MP3", "b.mp3", "e.mp3", "g.mp3"}));
}

TEST_F(FileLoaderTest, EndOfLoadSortsAndReports) {
  const fs::path top = MakeTree();
  list_.SetSortKeys(CSortKeys());  // Name ascending
  CFileLoader loader(list_, listener_);
  loader.AddFolder(top, false, options_);
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"a.MP3", "b.mp3", "c.Mp2", "d.MP1", "z.mp1"}));
  const std::vector<std::string> events = listener_.Events();
  ASSERT_EQ(events.size(), 7u);
  EXPECT_EQ(events.front(), "started");
  EXPECT_EQ(events[1], "added 0+1");
  EXPECT_EQ(events[5], "added 4+1");
  EXPECT_EQ(events.back(), "finished");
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
  EXPECT_EQ(listener_.messages, (std::vector<std::string>{"Couldn't open file!"}));
}

TEST_F(FileLoaderTest, PastesAndSheetsWaitForNoLoad) {
  const fs::path top = MakeTree();
  CFileLoader loader(list_, listener_);
  listener_.CloseGate();
  loader.AddFolder(top, false, options_);
  listener_.WaitAtGate();
  EXPECT_TRUE(loader.IsLoading());
  EXPECT_FALSE(loader.AddPaths({top / "b.mp3"}, options_));  // dropped
  EXPECT_FALSE(loader.AddCueSheets({top / "a.cue"}, options_));
  listener_.OpenGate();
  loader.Wait();
  EXPECT_FALSE(loader.IsLoading());
  EXPECT_EQ(list_.size(), 5u);
  EXPECT_TRUE(loader.AddPaths({top / "b.mp3"}, options_));
  loader.Wait();
  EXPECT_EQ(list_.size(), 6u);
}

TEST_F(FileLoaderTest, CancelEndsTheLoadAfterTheFileBeingRead) {
  const fs::path top = MakeTree();
  CFileLoader loader(list_, listener_);
  listener_.CloseGate("Reading");
  loader.AddFolder(top, true, options_);
  listener_.WaitAtGate();  // about to read the first file
  loader.Cancel();
  EXPECT_FALSE(loader.IsLoading());
  listener_.OpenGate();
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"d.MP1"}));
  EXPECT_EQ(listener_.Events().back(), "finished cancelled");
}

TEST_F(FileLoaderTest, ANewLoadReplacesTheRunningOneWithoutWaitingForIt) {
  const fs::path top = MakeTree();
  Put(dir_ / "other" / "x.mp3");
  CFileLoader loader(list_, listener_);
  listener_.CloseGate();
  loader.AddFolder(top, true, options_);
  listener_.WaitAtGate();
  // The first load stands still inside its first file; the tree selection returns at once
  // and clears the list, and nothing of the first load may come after that.
  loader.SelectTreeFolder(dir_ / "other", false, false, options_);
  EXPECT_TRUE(loader.IsLoading());
  listener_.OpenGate();
  loader.Wait();
  EXPECT_EQ(Names(list_), (std::vector<std::string>{"x.mp3"}));
  // The loads ran one after the other.
  EXPECT_EQ(listener_.Events(), (std::vector<std::string>{"started", "finished cancelled replaced",
                                                          "started", "added 0+1", "finished"}));
  EXPECT_FALSE(loader.IsLoading());
}

TEST_F(FileLoaderTest, UnreadableFilesStayListedWithTheirMessage) {
  test::WriteFileBytes(dir_ / "broken.mp3", std::vector<std::uint8_t>(4000, 'x'));
  CFileLoader loader(list_, listener_);
  loader.AddFiles({dir_ / "broken.mp3", dir_ / "gone.mp3"}, options_);
  loader.Wait();
  const std::vector<CListEntry> rows = list_.Entries();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].unreadable);
  EXPECT_TRUE(rows[1].unreadable);
  ASSERT_EQ(listener_.messages.size(), 1u);  // a file that cannot be opened shows nothing
  EXPECT_EQ(listener_.messages[0].rfind("Trouble with mpg123: ", 0), 0u);
}

}  // namespace
}  // namespace sundrel
