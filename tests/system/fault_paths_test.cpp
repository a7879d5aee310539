// Outputs that cannot be written where they were meant to go (a read-only disk, a file in
// the way of the output folder, a folder in the way of the output file) and sources that
// change between loading and cutting: each task fails with a line that says why, the job
// goes on, and nothing crashes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/job_builders.h"
#include "app/shell/job_runner.h"
#include "engine/tasks/output_verifier.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"
#include "tests/system/fault_test_support.h"
#include "tests/system/quiet_loader_listener.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CountRowLines;
using test::ExpectRowEnded;
using test::RowLog;

// Fifteen seconds of 128 kbit/s stereo: above the builders' 0.2 MB floor.
fs::path Source() {
  return test::LossySource(44100, 2, 15);
}

// Where a task writes and what it must say about it; an empty line means it succeeds.
struct OutputCase {
  const char* name;
  JobMode jobMode;
  bool lossless;
  std::string output;  // cut: a pattern with "[Section Number]"; join: the file
  std::string line;    // regular expression of the level-2 line, after the time stamp
};

// Runs one job of the cases' tasks, each on its own, and checks every row's ending.
void RunOutputCases(JobMode jobMode, const std::vector<OutputCase>& cases, const fs::path& source,
                    int fileExists = 0) {
  CSettings settings;
  settings.concurrency = 1;
  settings.pieceLengthMs = 5000;
  settings.whenOutputExists = static_cast<std::int16_t>(fileExists);
  settings.joinUseDefaultName = 1;
  CJobPlan plan = test::MakePlan(jobMode, settings);
  for (const OutputCase& c : cases) {
    if (jobMode == JobMode::kCut)
      test::AddTask(plan, test::MakeCutTask(source, c.output));
    else
      test::AddTask(plan, test::MakeJoinTask({source, source}, c.output, c.lossless));
  }
  const std::vector<std::uint8_t> sourceBytes = test::ReadFileBytes(source);

  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, test::RealBodyOptions());
  ASSERT_TRUE(test::RunToEnd(runner));
  for (std::size_t row = 0; row < cases.size(); ++row) {
    const OutputCase& c = cases[row];
    SCOPED_TRACE(c.name);
    const bool ok = c.line.empty();
    ExpectRowEnded(runner, row, ok);
    if (!ok) {
      EXPECT_EQ(CountRowLines(runner, row, LogLevel::kError, c.line), 1) << RowLog(runner, row);
    }
  }
  EXPECT_EQ(test::ReadFileBytes(source), sourceBytes);
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(FaultPaths, ReadOnlyDiskFailsEveryKindOfOutput) {
  const fs::path fixture = Source();
  const test::PrivateMountOutcome outcome =
      test::RunOnPrivateTmpfs("size=1m", true, [&](const fs::path& readOnly) {
        test::TempDir roomy;
        const std::string ro = readOnly.string();
        RunOutputCases(
            JobMode::kCut,
            {{"cut into a new folder", JobMode::kCut, true, ro + "/new/piece [Section Number].mp3",
              "Fail to create folder .*/new: Read-only file system"},
             {"cut into the disk's root", JobMode::kCut, true, ro + "/piece [Section Number].mp3",
              "Error creating file .*/piece 0*1\\.mp3: Read-only file system"},
             {"cut elsewhere", JobMode::kCut, true, (roomy / "piece [Section Number].mp3").string(),
              ""}},
            fixture);
        RunOutputCases(
            JobMode::kJoin,
            {{"lossless join", JobMode::kJoin, true, ro + "/joined.mp3",
              "Error creating file .*/joined\\.mp3: Read-only file system"},
             {"lossy join into a new folder", JobMode::kJoin, false, ro + "/new/lossy.mp3",
              "Fail to create folder .*/new: Read-only file system"},
             {"lossy join", JobMode::kJoin, false, ro + "/lossy.mp3",
              "Error creating file .*/lossy\\.mp3: Read-only file system"},
             {"join elsewhere", JobMode::kJoin, true, (roomy / "joined.mp3").string(), ""}},
            fixture);
      });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.reason;
}

TEST(FaultPaths, FileInTheWayOfTheFolderAndFolderInTheWayOfTheFile) {
  test::TempDir dir;
  const fs::path source = dir / "source.mp3";
  fs::copy_file(Source(), source);
  test::WriteFileBytes(dir / "blocked", {'x'});
  fs::create_directories(dir / "taken.mp3");
  fs::create_directories(dir / "piece 001.mp3");
  const std::string blocked = (dir / "blocked").string();
  const std::string d = dir.path().string();
  // Overwrite: a folder under the output's name cannot be truncated into a file.
  RunOutputCases(
      JobMode::kCut,
      {{"folder path blocked", JobMode::kCut, true, blocked + "/sub/piece [Section Number].mp3",
        "Fail to create folder .*/blocked/sub: Not a directory"},
       {"folder named like a piece", JobMode::kCut, true, d + "/piece [Section Number].mp3",
        "Error creating file .*/piece 0*1\\.mp3: Is a directory"},
       {"cut elsewhere", JobMode::kCut, true, d + "/out/piece [Section Number].mp3", ""}},
      source, 1);
  RunOutputCases(JobMode::kJoin,
                 {{"lossless, folder path blocked", JobMode::kJoin, true, blocked + "/joined.mp3",
                   "Fail to create folder .*/blocked: Not a directory"},
                  {"lossy, folder path blocked", JobMode::kJoin, false, blocked + "/a/lossy.mp3",
                   "Fail to create folder .*/blocked/a: Not a directory"},
                  {"lossless, folder named like the output", JobMode::kJoin, true, d + "/taken.mp3",
                   "Error creating file .*/taken\\.mp3: Is a directory"},
                  {"lossy, folder named like the output", JobMode::kJoin, false, d + "/taken.mp3",
                   "Error creating file .*/taken\\.mp3: Is a directory"},
                  {"join elsewhere", JobMode::kJoin, true, d + "/out/joined.mp3", ""}},
                 source, 1);
}

using test::CQuietListener;

TEST(FaultPaths, SourceDeletedOrTruncatedAfterLoading) {
  test::TempDir dir;
  const fs::path sources = dir / "sources";
  fs::create_directories(sources);
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3", "d.mp3"})
    fs::copy_file(Source(), sources / name);

  CFileList list;
  {
    CQuietListener listener;
    CFileLoader loader(list, listener);
    loader.AddFolder(sources, false, LoadOptions{});
    loader.Wait();
  }
  ASSERT_EQ(list.size(), 4u);
  CSettings settings;
  settings.cutMode = 1;  // equal pieces, counted from the length read at loading
  settings.pieceCount = 3;
  settings.concurrency = 1;
  settings.cutOutputFolder = (dir / "cut").string() + "/";
  const std::vector<std::string> patterns = {"[Source Filename]\\[Section Number]"};
  test::CScriptedPrompts prompts;
  CJobPlan plan = CutFiles({list, settings, patterns, prompts}, JobRows::All(list));
  ASSERT_EQ(plan.tasks.size(), 4u);

  // b disappears; c loses its second half, in the middle of a frame; d is emptied.
  fs::remove(sources / "b.mp3");
  fs::resize_file(sources / "c.mp3", fs::file_size(sources / "c.mp3") / 2 + 77);
  fs::resize_file(sources / "d.mp3", 0);

  JobRunnerOptions options = test::RealBodyOptions();
  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, options);
  ASSERT_TRUE(test::RunToEnd(runner));
  ExpectRowEnded(runner, 0, true);
  ExpectRowEnded(runner, 1, false);
  EXPECT_EQ(
      CountRowLines(runner, 1, LogLevel::kError, "[\\s\\S]*b\\.mp3 no longer exists[\\s\\S]*"), 1)
      << RowLog(runner, 1);
  // c changed since it was loaded: its task stops before writing anything, saying why (the
  // pieces would not be the ones the list showed).
  ExpectRowEnded(runner, 2, false);
  EXPECT_TRUE(runner.task(2)->writtenFiles.empty());
  EXPECT_EQ(CountRowLines(runner, 2, LogLevel::kError,
                          "[\\s\\S]*c\\.mp3 has changed since it was loaded[\\s\\S]*"),
            1)
      << RowLog(runner, 2);
  // d holds no frame any more.
  ExpectRowEnded(runner, 3, false);
  EXPECT_TRUE(runner.task(3)->writtenFiles.empty());
  EXPECT_EQ(runner.counters().done, 1);
  EXPECT_EQ(runner.counters().error, 3);
}

// The source changes after the task has planned its pieces and before it copies them.
TEST(FaultPaths, SourceChangedBetweenPlanningAndCopying) {
  struct Case {
    const char* name;
    JobMode jobMode;
    bool truncate;  // else delete
    const char* line;
  } cases[] = {
      {"cut, truncated", JobMode::kCut, true,
       "Error reading file .*: the file ends before the expected data, was it changed\\?"},
      {"cut, deleted", JobMode::kCut, false, "Error opening file .*source\\.mp3"},
      {"join, truncated", JobMode::kJoin, true,
       "Error reading file .*: the file ends before the expected data, was it changed\\?"},
      {"join, deleted", JobMode::kJoin, false, "Error opening file .*source\\.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const fs::path source = dir / "source.mp3";
    fs::copy_file(Source(), source);
    CSettings settings;
    settings.pieceLengthMs = 5000;
    std::unique_ptr<CConversionTask> task =
        c.jobMode == JobMode::kCut
            ? test::MakeCutTask(source, (dir / "piece [Section Number].mp3").string())
            : test::MakeJoinTask({source, source}, (dir / "joined.mp3").string(), true);
    test::CTaskRun run(c.jobMode, std::move(task), settings);
    const char* writingStatus = c.jobMode == JobMode::kCut ? kStatusCutting : kStatusJoining;
    run.sink.hook = [&](const test::RecordingSink::Event& event) {
      if (event.kind != test::RecordingSink::Kind::kCell || event.column != kCellStatus ||
          event.texts.at(0) != writingStatus)
        return;
      if (c.truncate)
        fs::resize_file(source, fs::file_size(source) / 4);
      else
        fs::remove(source);
    };
    ASSERT_TRUE(run.Run());
    run.ExpectEndedOnce(false);
    EXPECT_EQ(run.CountLines(LogLevel::kError, c.line), 1) << run.Logs();
    // No piece cut short stays behind.
    for (const std::string& piece : run.task->writtenFiles)
      EXPECT_FALSE(VerifyOutput(piece).error) << piece;
    if (c.jobMode == JobMode::kCut) {
      EXPECT_FALSE(fs::exists(dir / "piece 001.mp3"));
    }
  }
}

}  // namespace
}  // namespace sundrel
