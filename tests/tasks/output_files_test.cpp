// Output names and creation: unique names, folders, the "FileExists" rule, and sources that
// are never opened for writing.
#include "engine/tasks/output_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Writes the text as raw bytes; the default "x" is there only so the path exists.
void Touch(const fs::path& path, const std::string& text = "x") {
  test::WriteFileBytes(path, std::vector<std::uint8_t>(text.begin(), text.end()));
}

std::string Text(const fs::path& path) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

// Every case expects a counter of at least (2), even d.mp3, which does not exist, so the given
// name itself is never returned. The counter goes before the last dot of the file name only. The
// dot in the folder "x.y" is ignored, and "b.c.mp3" splits at ".mp3".
TEST(OutputFiles, MakeUniquePathCountsFromTwoBeforeTheExtension) {
  test::TempDir dir;
  const std::string base = dir.path().string();
  fs::create_directory(dir / "x.y");
  Touch(dir / "a.mp3");
  Touch(dir / "a (2).mp3");
  Touch(dir / "x.y/name");
  Touch(dir / "b.c.mp3");
  // Existence is judged on the entry itself, not on its target, so this link blocks "d (2).mp3".
  fs::create_symlink(dir / "nowhere", dir / "d (2).mp3");  // a dangling link is taken too
  struct Case {
    std::string path, unique;
  } cases[] = {
      {base + "/a.mp3", base + "/a (3).mp3"},
      {base + "/x.y/name", base + "/x.y/name (2)"},
      {base + "/b.c.mp3", base + "/b.c (2).mp3"},
      {base + "/d.mp3", base + "/d (3).mp3"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(MakeUniquePath(c.path), c.unique);
}

// The folder of a bare name is empty and the folder of a file at the root stays "/". Creation
// makes every missing level, succeeds again on a folder that is already there, and fails when a
// level is a regular file.
TEST(OutputFiles, FolderOfAPathAndFolderCreation) {
  EXPECT_EQ(OutputFolderOf("/music/out/a.mp3"), "/music/out");
  EXPECT_EQ(OutputFolderOf("/a.mp3"), "/");
  EXPECT_EQ(OutputFolderOf("a.mp3"), "");

  test::TempDir dir;
  EXPECT_TRUE(CreateOutputFolder((dir / "one/two/three").string()));
  EXPECT_TRUE(fs::is_directory(dir / "one/two/three"));
  EXPECT_TRUE(CreateOutputFolder((dir / "one/two/three").string()));
  Touch(dir / "file");
  EXPECT_FALSE(CreateOutputFolder((dir / "file/sub").string()));
}

// Each case runs in a fresh folder, so "existing" is controlled only by the Touch below.
TEST(OutputFiles, FileExistsRule) {
  struct Case {
    const char* name;
    int fileExists;
    bool existing;
    COutputCreation::Status status;
    const char* createdName;  // file written, relative to the folder
  } cases[] = {
      {"new name, rename", kFileExistsRename, false, COutputCreation::kCreated, "out.mp3"},
      {"new name, stop", kFileExistsStop, false, COutputCreation::kCreated, "out.mp3"},
      {"existing, rename", kFileExistsRename, true, COutputCreation::kCreated, "out (2).mp3"},
      {"existing, overwrite", kFileExistsOverwrite, true, COutputCreation::kCreated, "out.mp3"},
      {"existing, stop", kFileExistsStop, true, COutputCreation::kExistsStop, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const std::string path = (dir / "out.mp3").string();
    if (c.existing)
      Touch(path, "old");
    // No sources are passed here, so only the FileExists mode decides the name.
    COutputCreation created = CreateOutputFile(path, c.fileExists, {});
    ASSERT_EQ(created.status, c.status);
    // Stop creates nothing, and the old content must be untouched.
    if (!c.createdName) {
      EXPECT_EQ(Text(path), "old");
      continue;
    }
    EXPECT_EQ(created.path, (dir / c.createdName).string());
    ASSERT_TRUE(created.file.WriteAll("new", 3));
    ASSERT_TRUE(created.file.Close());
    // Until it is published the output is under its temporary name only; a file it will
    // replace stays as it was.
    EXPECT_EQ(Text(created.staged.TemporaryPath()), "new");
    if (c.existing)
      EXPECT_EQ(Text(path), "old");
    else
      EXPECT_FALSE(fs::exists(created.path));
    // Publishing moves the temporary file to created.path. With rename, the original keeps its old
    // text beside the new numbered file.
    ASSERT_EQ(PublishOutput(created, c.fileExists), PublishStatus::kPublished);
    EXPECT_EQ(Text(created.path), "new");
    EXPECT_FALSE(fs::exists(created.staged.TemporaryPath()));
    if (c.existing && created.path != path) {
      EXPECT_EQ(Text(path), "old");
    }
  }
}

// Even overwrite must not write over a source: the output is sent to a numbered name. Stop yields
// kExistsStop. The numbered name keeps the spelling the caller gave, "sub/.." or the link's own
// name.
TEST(OutputFiles, ASourceIsNeverOpenedForWriting) {
  test::TempDir dir;
  const std::string source = (dir / "song.mp3").string();
  Touch(source, "audio");
  fs::create_symlink(source, dir / "link.mp3");
  fs::create_directory(dir / "sub");
  const std::vector<std::string> sources = {source};
  struct Case {
    std::string path;
    int fileExists;
    COutputCreation::Status status;
    std::string created;
  } cases[] = {
      {source, kFileExistsOverwrite, COutputCreation::kCreated, (dir / "song (2).mp3").string()},
      {source, kFileExistsRename, COutputCreation::kCreated, (dir / "song (2).mp3").string()},
      {source, kFileExistsStop, COutputCreation::kExistsStop, ""},
      // Another spelling of the same file, and a link to it.
      {(dir / "sub/../song.mp3").string(), kFileExistsOverwrite, COutputCreation::kCreated,
       (dir / "sub/../song (2).mp3").string()},
      {(dir / "link.mp3").string(), kFileExistsOverwrite, COutputCreation::kCreated,
       (dir / "link (2).mp3").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    COutputCreation created = CreateOutputFile(c.path, c.fileExists, sources);
    EXPECT_EQ(created.status, c.status);
    if (c.status == COutputCreation::kCreated) {
      EXPECT_EQ(created.path, c.created);
      created.file.WriteAll("junk", 4);
      created.file.Close();
      // The created file is removed so the next case again finds only the source, and gets "(2)"
      // rather than "(3)".
      fs::remove(created.path);
    }
    EXPECT_EQ(Text(source), "audio");
  }
  EXPECT_TRUE(IsSameFile(source, (dir / "link.mp3").string()));
  // Neither path exists, so sameness must also be judged from the resolved path, not only from the
  // file itself.
  EXPECT_TRUE(IsSameFile((dir / "sub/../new.mp3").string(), (dir / "new.mp3").string()));
  EXPECT_FALSE(IsSameFile(source, (dir / "new.mp3").string()));
}

// CreateOutputFile does not create missing folders; it reports the errno of the failed open and
// leaves no file open.
TEST(OutputFiles, CreationFailureReportsTheError) {
  test::TempDir dir;
  COutputCreation created =
      CreateOutputFile((dir / "missing/out.mp3").string(), kFileExistsRename, {});
  EXPECT_EQ(created.status, COutputCreation::kCreateFailed);
  EXPECT_EQ(created.error, ENOENT);
  EXPECT_FALSE(created.file.IsOpen());
}

}  // namespace
}  // namespace sundrel
