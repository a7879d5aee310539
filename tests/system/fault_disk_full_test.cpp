// A disk that fills up while a piece, a lossless join or a lossy output is written: the task
// fails with its reason, no half-written output is left behind as if it were whole, the job
// goes on with the next task, and the sources stay as they were.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/shell/job_runner.h"
#include "engine/tasks/output_verifier.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"
#include "tests/system/fault_test_support.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CountRowLines;
using test::ExpectRowEnded;
using test::RowLog;

// Ten seconds of 128 kbit/s stereo (about 160 KB): more than the small disks below hold.
fs::path TenSecondSource() {
  return test::LossySource(44100, 2, 10);
}

// The reasons a task may give for a full disk: its own line, or the encoder's failure
// seen through its pipe or its exit status.
const char* kDiskFullLines =
    "(File writing errors, disk full\\?!|Error on writing stdin: .*|The encoder ended with an "
    "error: .*)";

struct DiskFullCase {
  const char* name;
  JobMode jobMode;
  bool lossless;
  bool sourceOnFullDisk;  // the source lies on the disk that fills (copies in the kernel)
  const char* tmpfsSize;
};

class DiskFull : public ::testing::TestWithParam<DiskFullCase> {};

TEST_P(DiskFull, TaskFailsWithItsReasonAndTheJobGoesOn) {
  const DiskFullCase c = GetParam();
  const fs::path fixture = TenSecondSource();

  const test::PrivateMountOutcome outcome =
      test::RunOnPrivateTmpfs(std::string("size=") + c.tmpfsSize, false, [&](const fs::path& full) {
        test::TempDir roomy;
        const fs::path source = (c.sourceOnFullDisk ? full : roomy.path()) / "source.mp3";
        fs::copy_file(fixture, source);
        const std::vector<std::uint8_t> sourceBytes = test::ReadFileBytes(source);

        CSettings settings;
        settings.concurrency = 1;  // the second task starts only once the first has ended
        settings.cutMode = 0;
        settings.pieceLengthMs =
            3000;  // pieces of about 48 KB: the first fits, the second does not
        settings.joinUseDefaultName = 1;
        CJobPlan plan = test::MakePlan(c.jobMode, settings);
        const fs::path fullOut = full / "out";
        const fs::path roomyOut = roomy / "out";
        if (c.jobMode == JobMode::kCut) {
          test::AddTask(
              plan, test::MakeCutTask(source, (fullOut / "piece [Section Number].mp3").string()));
          test::AddTask(
              plan, test::MakeCutTask(source, (roomyOut / "piece [Section Number].mp3").string()));
        } else {
          test::AddTask(plan, test::MakeJoinTask({source, source},
                                                 (fullOut / "joined.mp3").string(), c.lossless));
          test::AddTask(plan, test::MakeJoinTask({source, source},
                                                 (roomyOut / "joined.mp3").string(), c.lossless));
        }

        CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, test::RealBodyOptions());
        ASSERT_TRUE(test::RunToEnd(runner));
        const JobCounters counters = runner.counters();
        EXPECT_EQ(counters.done, 1);
        EXPECT_EQ(counters.error, 1);
        ExpectRowEnded(runner, 0, false);
        ExpectRowEnded(runner, 1, true);
        EXPECT_GE(CountRowLines(runner, 0, LogLevel::kError, kDiskFullLines), 1)
            << RowLog(runner, 0);

        if (c.jobMode == JobMode::kCut) {
          // The pieces that fitted are whole and stay; the one cut short is gone.
          const std::vector<std::string>& written = runner.task(0)->writtenFiles;
          EXPECT_FALSE(written.empty());
          for (const std::string& piece : written) {
            EXPECT_TRUE(fs::exists(piece)) << piece;
            EXPECT_FALSE(VerifyOutput(piece).error) << piece;
          }
          // Nothing else is left in the folder: the piece cut short was removed.
          std::vector<std::string> present;
          for (const auto& entry : fs::directory_iterator(fullOut))
            present.push_back(entry.path().string());
          std::sort(present.begin(), present.end());
          EXPECT_EQ(present, written);
        }
        std::vector<std::string> whole = runner.task(1)->writtenFiles;
        if (c.jobMode == JobMode::kJoin)
          whole = {runner.task(1)->outputPath};
        EXPECT_FALSE(whole.empty());
        for (const std::string& output : whole)
          EXPECT_GT(fs::file_size(output), 10000u) << output;
        EXPECT_EQ(test::ReadFileBytes(source), sourceBytes);
        EXPECT_TRUE(test::NoChildLeft());
      });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.reason;
}

INSTANTIATE_TEST_SUITE_P(
    Outputs, DiskFull,
    ::testing::Values(DiskFullCase{"CutPiece", JobMode::kCut, true, false, "64k"},
                      DiskFullCase{"CutPieceKernelCopy", JobMode::kCut, true, true, "256k"},
                      DiskFullCase{"LosslessJoin", JobMode::kJoin, true, false, "64k"},
                      DiskFullCase{"LosslessJoinKernelCopy", JobMode::kJoin, true, true, "256k"},
                      DiskFullCase{"LossyJoin", JobMode::kJoin, false, false, "64k"}),
    [](const ::testing::TestParamInfo<DiskFullCase>& info) { return info.param.name; });

TEST(DiskFullPlaylist, PlaylistThatCannotBeWrittenIsReported) {
  const fs::path fixture = TenSecondSource();
  const test::PrivateMountOutcome outcome =
      test::RunOnPrivateTmpfs("size=16k", false, [&](const fs::path& full) {
        {
          // Fill the disk to the last block.
          std::ofstream filler(full / "filler", std::ios::binary);
          const std::string block(4096, 'x');
          for (int i = 0; i < 8 && filler; ++i)
            filler.write(block.data(), static_cast<std::streamsize>(block.size()));
        }
        test::TempDir roomy;
        CSettings settings;
        settings.pieceLengthMs = 3000;
        CJobPlan plan = test::MakePlan(JobMode::kCut, settings);
        test::AddTask(plan,
                      test::MakeCutTask(fixture, (roomy / "piece [Section Number].mp3").string()));
        const std::string playlist = (full / "pieces.m3u").string();
        plan.playlistPath = playlist;
        test::CScriptedPrompts prompts;
        CJobRunner runner(std::move(plan), nullptr, nullptr, &prompts, test::RealBodyOptions());
        ASSERT_TRUE(test::RunToEnd(runner));
        EXPECT_EQ(runner.counters().done, 1);
        ASSERT_EQ(prompts.messages.size(), 1u);
        EXPECT_EQ(prompts.messages[0].text,
                  "Cannot write the playlist " + playlist + ": No space left on device");
        EXPECT_EQ(prompts.messages[0].caption, "Error");
      });
  if (outcome.skipped)
    GTEST_SKIP() << outcome.reason;
}

}  // namespace
}  // namespace sundrel
