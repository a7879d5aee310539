// Outputs under temporary names: nothing is under a final name before it is published, the
// "FileExists" rule looks at final names only, and the leftovers of a killed writer are
// removed while a live writer's files and files that are not ours stay.
#include "engine/tasks/staged_output.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/tasks/output_claims.h"
#include "engine/tasks/output_files.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

void Touch(const fs::path& path, const std::string& text = "x") {
  test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string Text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

std::vector<std::string> Names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder))
    names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(StagedOutput, TemporaryNamesAreHiddenBesideTheFinalOneAndFitTheNameLimit) {
  EXPECT_EQ(TemporaryPathFor("/m/Section 003 of 006.mp3"),
            "/m/.Section 003 of 006.mp3.sundrel-part");
  EXPECT_EQ(TemporaryPathFor("a.mp3", 2), ".a.mp3.2.sundrel-part");
  EXPECT_TRUE(IsTemporaryName(".a.mp3.sundrel-part"));
  EXPECT_TRUE(IsTemporaryName(".a.mp3.7.sundrel-part"));
  for (const char* notOurs : {"a.mp3.sundrel-part", ".sundrel-part", ".a.mp3", ".a.sundrel-partx"})
    EXPECT_FALSE(IsTemporaryName(notOurs)) << notOurs;

  // A final name at the 255-byte limit, in two-byte characters: the temporary name is cut
  // at a character boundary so that it fits too.
  std::string name;
  while (name.size() + 2 <= 251)
    name += "\xC3\xA9";  // é
  name += ".mp3";
  const std::string temporary = TemporaryPathFor("/m/" + name);
  const std::string file = temporary.substr(3);
  EXPECT_LE(file.size(), 255u);
  EXPECT_TRUE(IsTemporaryName(file));
  const std::string kept = file.substr(1, file.size() - 1 - kTemporarySuffix.size());
  EXPECT_EQ(name.compare(0, kept.size(), kept), 0);
  EXPECT_EQ(kept.size() % 2, 0u) << "cut inside a character";

  test::TempDir dir;
  CStagedOutput staged;
  CTaskFile out;
  ASSERT_EQ(staged.Create((dir / name).string(), out), 0);
  ASSERT_TRUE(out.WriteAll("x", 1));
  ASSERT_TRUE(out.Close());
  EXPECT_EQ(staged.Publish(false), 0);
  EXPECT_EQ(Text(dir / name), "x");
}

TEST(StagedOutput, NothingIsUnderTheFinalNameBeforeItIsPublished) {
  test::TempDir dir;
  const fs::path target = dir / "out.mp3";
  {
    CStagedOutput staged;
    CTaskFile out;
    ASSERT_EQ(staged.Create(target.string(), out), 0);
    ASSERT_TRUE(out.WriteAll("half", 4));
    EXPECT_FALSE(fs::exists(target));
    EXPECT_EQ(Names(dir.path()), std::vector<std::string>{".out.mp3.sundrel-part"});
    // Not published: it goes with the object.
  }
  EXPECT_TRUE(Names(dir.path()).empty());

  // A file that took the name meanwhile is replaced only when asked.
  CStagedOutput staged;
  CTaskFile out;
  ASSERT_EQ(staged.Create(target.string(), out), 0);
  ASSERT_TRUE(out.WriteAll("new", 3));
  ASSERT_TRUE(out.Close());
  Touch(target, "theirs");
  EXPECT_EQ(staged.Publish(false), EEXIST);
  EXPECT_EQ(Text(target), "theirs");
  EXPECT_EQ(staged.Publish(true), 0);
  EXPECT_EQ(Text(target), "new");
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"out.mp3"});
}

TEST(StagedOutput, FileExistsIsDecidedAgainstFinalNamesOnly) {
  test::TempDir dir;
  const std::string path = (dir / "out.mp3").string();
  COutputClaims claims;
  // A live writer's temporary file of the same name: the output keeps its name and gets a
  // temporary name of its own.
  CStagedOutput other;
  CTaskFile otherFile;
  ASSERT_EQ(other.Create(path, otherFile), 0);
  COutputCreation first = CreateOutputFile(path, kFileExistsRename, {}, {}, &claims);
  ASSERT_EQ(first.status, COutputCreation::kCreated);
  EXPECT_EQ(first.path, path);
  EXPECT_NE(first.staged.TemporaryPath(), other.TemporaryPath());

  // Outputs of the job not yet on disk still count: the next ones are numbered.
  COutputCreation second = CreateOutputFile(path, kFileExistsRename, {}, {}, &claims);
  COutputCreation third = CreateOutputFile(path, kFileExistsRename, {}, {}, &claims);
  EXPECT_EQ(second.path, (dir / "out (2).mp3").string());
  EXPECT_EQ(third.path, (dir / "out (3).mp3").string());

  // A file that appears under a name before publishing: "rename" takes the next free
  // one, "stop" stops, "overwrite" replaces it.
  first.file.Close();
  Touch(path, "theirs");
  ASSERT_EQ(PublishOutput(first, kFileExistsRename, &claims), PublishStatus::kPublished);
  EXPECT_EQ(first.path, (dir / "out (4).mp3").string());
  EXPECT_EQ(Text(path), "theirs");
  second.file.Close();
  Touch(second.path, "theirs");
  EXPECT_EQ(PublishOutput(second, kFileExistsStop, &claims), PublishStatus::kExistsStop);
  EXPECT_EQ(Text(second.path), "theirs");

  COutputCreation replacing = CreateOutputFile(path, kFileExistsOverwrite, {});
  ASSERT_EQ(replacing.status, COutputCreation::kCreated);
  ASSERT_TRUE(replacing.file.WriteAll("mine", 4));
  replacing.file.Close();
  EXPECT_EQ(Text(path), "theirs");
  ASSERT_EQ(PublishOutput(replacing, kFileExistsOverwrite), PublishStatus::kPublished);
  EXPECT_EQ(Text(path), "mine");
}

TEST(StagedOutput, LeftoversOfAKilledWriterGoAndNothingElse) {
  test::TempDir dir;
  // A writer that is killed while it writes.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    CStagedOutput staged;
    CTaskFile out;
    if (staged.Create((dir / "killed.mp3").string(), out) != 0 || !out.WriteAll("half", 4))
      _exit(1);
    kill(getpid(), SIGKILL);
    _exit(2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
  ASSERT_TRUE(fs::exists(dir / ".killed.mp3.sundrel-part"));

  // A live writer's file, files of other shapes, a link and a folder of our shape.
  CStagedOutput live;
  CTaskFile liveFile;
  ASSERT_EQ(live.Create((dir / "live.mp3").string(), liveFile), 0);
  Touch(dir / "killed.mp3.sundrel-part");
  Touch(dir / ".killed.mp3.part");
  Touch(dir / "song.mp3");
  fs::create_symlink(dir / "song.mp3", dir / ".link.mp3.sundrel-part");
  fs::create_directory(dir / ".folder.sundrel-part");

  EXPECT_EQ(RemoveLeftoverTemporaries(dir.path().string()), 1u);
  EXPECT_EQ(Names(dir.path()),
            (std::vector<std::string>{".folder.sundrel-part", ".killed.mp3.part",
                                      ".link.mp3.sundrel-part", ".live.mp3.sundrel-part",
                                      "killed.mp3.sundrel-part", "song.mp3"}));
  EXPECT_EQ(Text(dir / "song.mp3"), "x");

  // The live writer publishes as usual.
  ASSERT_TRUE(liveFile.Close());
  EXPECT_EQ(live.Publish(false), 0);
  EXPECT_TRUE(fs::exists(dir / "live.mp3"));
}

}  // namespace
}  // namespace sundrel
