#include "engine/tasks/playlist_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/task_file.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

std::unique_ptr<CConversionTask> Task(TaskState state, std::vector<std::string> written) {
  auto task = std::make_unique<CConversionTask>();
  task->state = state;
  task->writtenFiles = std::move(written);
  return task;
}

std::string FileText(const std::filesystem::path& path) {
  const auto bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(Playlist, AppendsTheOutputsOfFinishedTasksInJobOrder) {
  test::TempDir dir;
  const auto a = Task(TaskState::kFinished, {"/m/a 1.mp3", "/m/a 2.mp3"});
  const auto b = Task(TaskState::kFailed, {"/m/b 1.mp3"});  // failed: left out
  const auto c = Task(TaskState::kFinished, {"/m/ç 1.mp3"});
  const auto d = Task(TaskState::kRunning, {"/m/d 1.mp3"});
  const std::vector<const CConversionTask*> job = {a.get(), b.get(), c.get(), d.get()};
  const auto path = (dir / "list.m3u").string();

  ASSERT_TRUE(AppendPlaylist(job, path).written);
  const std::string once = "#EXTM3U\r\n/m/a 1.mp3\r\n/m/a 2.mp3\r\n/m/ç 1.mp3\r\n";
  EXPECT_EQ(FileText(path), once);
  // A second job naming the same playlist appends; nothing is truncated, and the header
  // stays the first line only.
  ASSERT_TRUE(AppendPlaylist({c.get()}, path).written);
  EXPECT_EQ(FileText(path), once + "/m/ç 1.mp3\r\n");
  // An empty file is a new playlist; one without a header keeps its own form.
  for (const std::string& before : {std::string(), std::string("/m/old.mp3\r\n")}) {
    const auto other = (dir / "other.m3u").string();
    test::WriteFileBytes(other, std::vector<std::uint8_t>(before.begin(), before.end()));
    ASSERT_TRUE(AppendPlaylist({c.get()}, other).written);
    EXPECT_EQ(FileText(other), (before.empty() ? "#EXTM3U\r\n" : before) + "/m/ç 1.mp3\r\n");
  }
}

TEST(Playlist, TheLongerPlaylistReplacesTheOldOneWhole) {
  namespace fs = std::filesystem;
  test::TempDir dir;
  fs::create_directory(dir / "lists");
  const fs::path real = dir / "lists" / "real.m3u";
  test::WriteFileBytes(real, {'o', 'l', 'd', '\r', '\n'});
  fs::permissions(real, fs::perms(0640));
  fs::create_symlink(real, dir / "link.m3u");
  const auto a = Task(TaskState::kFinished, {"/m/a 1.mp3"});
  // A reader that has the playlist open goes on seeing the old one, whole.
  CTaskFile reader = CTaskFile::OpenForReading(real.string());
  ASSERT_TRUE(reader.IsOpen());

  ASSERT_TRUE(AppendPlaylist({a.get()}, (dir / "link.m3u").string()).written);
  char seen[64] = {};
  EXPECT_EQ(reader.ReadAt(seen, sizeof seen, 0), 5);
  EXPECT_EQ(std::string(seen), "old\r\n");
  // Written beside the playlist and renamed over it: a link still leads to it, its
  // permissions stay, and no temporary file is left.
  EXPECT_TRUE(fs::is_symlink(dir / "link.m3u"));
  EXPECT_EQ(FileText(real), "old\r\n/m/a 1.mp3\r\n");
  EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir / "lists"))
    names.push_back(entry.path().filename().string());
  EXPECT_EQ(names, std::vector<std::string>{"real.m3u"});
}

TEST(Playlist, AJobWithoutFinishedTasksStillCreatesTheFile) {
  test::TempDir dir;
  const auto failed = Task(TaskState::kFailed, {"/m/x.mp3"});
  const auto path = dir / "empty.m3u";
  ASSERT_TRUE(AppendPlaylist({failed.get()}, path.string()).written);
  ASSERT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(FileText(path), "#EXTM3U\r\n");
}

TEST(Playlist, FailuresAreReported) {
  test::TempDir dir;
  const auto task =
      Task(TaskState::kFinished, {"/m/ok.mp3", "/m/evil\r\nhttp://x/y.mp3", "/m/ok2.mp3"});
  // A path with a line break cannot be one line: left out, and the result says so, while
  // the playlist itself counts as written.
  const auto path = (dir / "list.m3u").string();
  const PlaylistAppendResult result = AppendPlaylist({task.get()}, path);
  EXPECT_TRUE(result.written);
  EXPECT_EQ(result.skipped, 1u);
  EXPECT_EQ(FileText(path), "#EXTM3U\r\n/m/ok.mp3\r\n/m/ok2.mp3\r\n");
  EXPECT_EQ(result.error, "");
  // A playlist in a folder that does not exist: the result says why.
  const PlaylistAppendResult missing =
      AppendPlaylist({task.get()}, (dir / "no" / "list.m3u").string());
  EXPECT_FALSE(missing.written);
  EXPECT_EQ(missing.error, "No such file or directory");
}

}  // namespace
}  // namespace sundrel
