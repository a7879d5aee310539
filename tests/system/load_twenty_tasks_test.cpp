// Load: twenty cut tasks of a loaded folder, "Concurrent" 8 on a machine counted as two
// processors, with the real bodies; three sources vanish before the job runs. Every task
// ends, the counters and the job's totals add up, and the playlist lists every piece of
// every Done task once, in job order.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/job_builders.h"
#include "app/shell/job_runner.h"
#include "engine/tasks/output_verifier.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"
#include "tests/system/fault_test_support.h"
#include "tests/system/quiet_loader_listener.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

using test::CQuietListener;

std::vector<std::string> PlaylistLines(const fs::path& playlist) {
  std::ifstream in(playlist, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::vector<std::string> lines;
  std::string all = text.str();
  for (std::size_t at = 0; at < all.size();) {
    const std::size_t end = all.find("\r\n", at);
    if (end == std::string::npos) {
      ADD_FAILURE() << "a playlist line without CR LF";
      break;
    }
    lines.push_back(all.substr(at, end - at));
    at = end + 2;
  }
  return lines;
}

TEST(LoadTwentyTasks, AllFinishAndEveryFigureAddsUp) {
  constexpr int kTasks = 20;
  test::TempDir dir;
  const fs::path sources = dir / "sources";
  fs::create_directories(sources);
  // Two kinds of source, so that tasks take different times and finish out of order.
  const fs::path shortSource = test::LossySource(44100, 2, 15);
  const fs::path longSource = test::LossySource(44100, 2, 25);
  for (int i = 0; i < kTasks; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "track %02d.mp3", i);
    fs::copy_file(i % 3 == 0 ? longSource : shortSource, sources / name);
  }

  CFileList list;
  {
    CQuietListener listener;
    CFileLoader loader(list, listener);
    loader.AddFolder(sources, false, LoadOptions{});
    loader.Wait();
  }
  ASSERT_EQ(list.size(), static_cast<std::size_t>(kTasks));

  CSettings settings;
  settings.cutMode = 0;
  settings.pieceLengthMs = 4000;
  settings.concurrency = 8;
  settings.writeCutPlaylist = true;
  settings.cutOutputFolder = (dir / "cut").string() + "/";
  const fs::path playlist = dir / "pieces.m3u";
  const std::vector<std::string> patterns = {"[Source Filename]\\[Section Number]"};
  test::CScriptedPrompts prompts;
  prompts.saveAnswers.push_back(playlist.string());
  CJobPlan plan = CutFiles({list, settings, patterns, prompts}, JobRows::All(list));
  ASSERT_EQ(plan.tasks.size(), static_cast<std::size_t>(kTasks));
  ASSERT_EQ(plan.playlistPath, playlist.string());
  std::uint64_t planned = 0;
  for (const auto& task : plan.tasks)
    planned += static_cast<std::uint64_t>(task->totalSamples);
  EXPECT_EQ(plan.jobTotalSamples, planned);

  // Three sources go away between building and running: their tasks fail, the rest go on.
  const std::set<std::size_t> vanished = {5, 11, 17};
  for (const std::size_t row : vanished)
    fs::remove(plan.tasks[row]->sourcePath);

  test::CRecordingView view;
  CJobRunner runner(std::move(plan), &view, nullptr, &prompts, test::RealBodyOptions(2));
  EXPECT_EQ(runner.concurrency(), 0u);  // set when the window opens
  ASSERT_TRUE(test::RunToEnd(runner, std::chrono::seconds(240)));
  EXPECT_EQ(runner.concurrency(), 8u);
  EXPECT_EQ(runner.phase(), JobPhase::kEnded);

  const JobCounters counters = runner.counters();
  EXPECT_EQ(counters.queued, 0);
  EXPECT_EQ(counters.running, 0);
  EXPECT_EQ(counters.done, kTasks - 3);
  EXPECT_EQ(counters.error, 3);
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(runner.caption(), JobCaption(JobMode::kCut, counters));
  // Three tasks did nothing: the overall figure shows what was done, not a full job.
  EXPECT_NE(runner.overall().done, "100.00%");
  EXPECT_LT(runner.overall().percent, 100.0);
  EXPECT_GT(runner.overall().percent, 50.0);
  EXPECT_TRUE(prompts.messages.empty());

  // Every task counted its whole source once; the processed samples match the planned
  // ones up to the rounding of the two progress shares of each piece.
  std::vector<std::string> pieces;
  std::int64_t processed = 0;
  std::uint64_t plannedDone = 0;
  for (std::size_t row = 0; row < static_cast<std::size_t>(kTasks); ++row) {
    SCOPED_TRACE(row);
    const bool ok = vanished.count(row) == 0;
    test::ExpectRowEnded(runner, row, ok);
    const CConversionTask& task = *runner.task(row);
    processed += task.processedSamples.load();
    if (!ok) {
      EXPECT_TRUE(task.writtenFiles.empty());
      continue;
    }
    plannedDone += static_cast<std::uint64_t>(task.totalSamples);
    EXPECT_NEAR(static_cast<double>(task.processedSamples.load()),
                static_cast<double>(task.totalSamples), 2.0 * 8 + 2);
    EXPECT_EQ(task.writtenFiles.size(), row % 3 == 0 ? 7u : 4u);
    for (const std::string& piece : task.writtenFiles) {
      EXPECT_FALSE(VerifyOutput(piece).error) << piece;
      pieces.push_back(piece);
    }
  }
  // The failed tasks processed nothing; the job's total still counts them as planned.
  EXPECT_EQ(runner.jobTotalSamples(), planned);
  EXPECT_NEAR(static_cast<double>(processed), static_cast<double>(plannedDone),
              kTasks * (2.0 * 8 + 2));
  EXPECT_EQ(std::set<std::string>(pieces.begin(), pieces.end()).size(), pieces.size());

  // The playlist: its header, then every piece of every Done task, once, in job order.
  pieces.insert(pieces.begin(), "#EXTM3U");
  EXPECT_EQ(PlaylistLines(playlist), pieces);
}

}  // namespace
}  // namespace sundrel
