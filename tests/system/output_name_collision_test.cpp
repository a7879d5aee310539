// Tasks of one job whose outputs expand to one name, running side by side with "FileExists"
// set to overwrite: overwriting is for files that were there before the job, so every task's
// output must survive under its own name, and none may be written into by another task.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "app/shell/job_runner.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/output_verifier.h"
#include "tests/support/fixtures.h"
#include "tests/system/fault_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

TEST(OutputNameCollision, TasksOfOneJobNeverOverwriteEachOthersOutputs) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  test::TempDir dir;
  test::WriteFileBytes(dir / "same.mp3", {'o', 'l', 'd'});  // from before the job

  CSettings settings;
  settings.cutMode = kCutByCount;
  settings.pieceCount = 2;
  settings.concurrency = 4;
  settings.whenOutputExists = kFileExistsOverwrite;
  constexpr int kTasks = 4;
  CJobPlan plan = test::MakePlan(JobMode::kCut, settings);
  for (int i = 0; i < kTasks; ++i)
    test::AddTask(plan, test::MakeCutTask(source, (dir / "same.mp3").string()));

  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, test::RealBodyOptions());
  ASSERT_TRUE(test::RunToEnd(runner));

  std::set<std::string> outputs;
  std::size_t written = 0;
  for (std::size_t row = 0; row < kTasks; ++row) {
    test::ExpectRowEnded(runner, row, true);
    for (const std::string& file : runner.task(row)->writtenFiles) {
      ++written;
      outputs.insert(file);
      EXPECT_FALSE(VerifyOutput(file).error) << file;  // nobody else wrote into it
    }
  }
  EXPECT_EQ(written, 2u * kTasks);
  EXPECT_EQ(outputs.size(), written) << "two tasks wrote the same file";
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator{}),
            static_cast<long>(written));  // "same.mp3" from before was overwritten once
}

}  // namespace
}  // namespace sundrel
