// Cancelling a task at each phase of its body, and pausing and resuming a lossy join: every
// thread of the task ends and is joined, every encoder process is reaped, the task reports
// its end exactly once, and nothing is left behind as if it were a finished output. These
// run under ThreadSanitizer too (label shell).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/job_runner.h"
#include "engine/tasks/output_verifier.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/system/fault_test_support.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Event = test::RecordingSink::Event;
using Kind = test::RecordingSink::Kind;

// Threads of this process now.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

// Threads of this process before a test starts its own. A thread is started and joined
// first: a sanitizer's helper thread, started with the first thread of the process, then
// counts in the baseline rather than as a thread left over.
std::size_t ThreadBaseline() {
  std::thread([] {}).join();
  return ThreadCount();
}

// The amplitude scan decodes: besides the cut thread, at least one of the scan's helper
// threads (its decoders, or the analysis thread of a single decoder) has started.
bool ScanUnderway(std::size_t threadsBefore) {
  return ThreadCount() >= threadsBefore + 2;
}

// Waits until `condition` holds; false after `timeout`.
bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout = 30s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A fake encoder that takes about 64 KiB every 20 ms until its input ends, so that the
// pipe fills and the encode stage waits in its writes.
void WriteSlowEncoder(const fs::path& folder) {
  test::WriteScript(
      folder / "lame",
      "while [ \"$(dd bs=65536 count=1 2>/dev/null | wc -c)\" -gt 0 ]; do sleep 0.02; done");
}

bool IsCell(const Event& event, int column, const std::string& text) {
  return event.kind == Kind::kCell && event.column == column && event.texts.at(0) == text;
}

struct CancelCase {
  const char* name;
  JobMode jobMode;
  bool lossless;
  bool amplitude;
  bool convert;  // lossy sources in another format than the output
  bool paused;   // the job is paused from the start (holds the scan and the encoder)
  // When to cancel: on a report (on the task's thread), or, when null, once `ready` holds
  // (watched from the test's thread, which counted `threadsBefore` before the task started;
  // a lossy join's stages are seen through `probe`).
  bool (*onReport)(const Event& event, const fs::path& out);
  bool (*ready)(const CConversionTask& task, const test::LossyPipelineProbe& probe,
                std::size_t threadsBefore);
};

class CancelAtPhase : public ::testing::TestWithParam<CancelCase> {};

TEST_P(CancelAtPhase, EndsOnceWithEveryThreadJoinedAndNothingHalfWritten) {
  const CancelCase& c = GetParam();
  const fs::path a = test::LossySource(44100, 2, 15);
  const fs::path b = c.convert ? test::LossySource(22050, 1, 15) : a;
  test::TempDir out, bin;
  WriteSlowEncoder(bin.path());
  test::ScopedPathPrefix path(bin.path());
  const std::size_t threadsBefore = ThreadBaseline();
  test::LossyPipelineProbe probe;  // outlives the task's threads

  CSettings settings;
  settings.pieceLengthMs = 5000;
  settings.cutMode = c.amplitude ? 3 : 0;
  std::unique_ptr<CConversionTask> task =
      c.jobMode == JobMode::kCut
          ? test::MakeCutTask(a, (out / "piece [Section Number].mp3").string())
          : test::MakeJoinTask({a, b}, (out / "joined.mp3").string(), c.lossless);
  task->amplitudeMode = c.amplitude;
  task->needsConversion = c.convert;
  test::CTaskRun run(c.jobMode, std::move(task), settings);
  if (!c.lossless)
    run.job.bodies.lossyDecode = probe.Body();
  run.job.paused = c.paused;
  bool cancelled = false;
  if (c.onReport) {
    run.sink.hook = [&](const Event& event) {
      if (!cancelled && c.onReport(event, out.path())) {
        cancelled = true;
        test::CancelTask(*run.task);
      }
    };
  }
  run.Start();
  if (!c.onReport) {
    ASSERT_TRUE(WaitUntil([&] { return c.ready(*run.task, probe, threadsBefore); })) << run.Logs();
    std::this_thread::sleep_for(50ms);  // let the stages settle into their waits
    test::CancelTask(*run.task);
    cancelled = true;
  }
  ASSERT_TRUE(run.Wait(60s)) << "the task did not end after the cancel:\n" << run.Logs();
  EXPECT_TRUE(cancelled);
  run.ExpectEndedOnce(false);
  if (!c.lossless) {
    EXPECT_TRUE(probe.StagesDownAtEnd());
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_TRUE(test::NoChildLeft());
  // A cut piece is whole or gone.
  for (const auto& entry : fs::directory_iterator(out.path()))
    if (c.jobMode == JobMode::kCut) {
      EXPECT_FALSE(VerifyOutput(entry.path().string()).error) << entry.path();
    }
}

const CancelCase kCancelCases[] = {
    {"CutPlanning", JobMode::kCut, true, false, false, false,
     [](const Event& e, const fs::path&) { return IsCell(e, kCellStatus, kStatusScanning); },
     nullptr},
    {"CutWriting", JobMode::kCut, true, false, false, false,
     [](const Event& e, const fs::path&) {
       return e.kind == Kind::kCell && e.column == kCellOutput;
     },
     nullptr},
    {"AmplitudeScanHeldByPause", JobMode::kCut, true, true, false, true, nullptr,
     [](const CConversionTask&, const test::LossyPipelineProbe&, std::size_t before) {
       return ScanUnderway(before);
     }},
    {"AmplitudeScanRunning", JobMode::kCut, true, true, false, false, nullptr,
     [](const CConversionTask&, const test::LossyPipelineProbe&, std::size_t before) {
       return ScanUnderway(before);
     }},
    {"JoinScanning", JobMode::kJoin, true, false, false, false,
     [](const Event& e, const fs::path&) {
       return e.kind == Kind::kCell && e.column == kCellSource;
     },
     nullptr},
    {"JoinWriting", JobMode::kJoin, true, false, false, false,
     [](const Event& e, const fs::path&) {
       return e.kind == Kind::kCell && e.column == kCellOutput;
     },
     nullptr},
    // Paused: the encoder holds, the decoder fills the ring and waits for room.
    {"LossyDecode", JobMode::kJoin, false, false, false, true, nullptr,
     [](const CConversionTask&, const test::LossyPipelineProbe& probe, std::size_t) {
       return probe.Holds([](const CLossyPipeline& p) { return p.decodingSource.load(); });
     }},
    {"LossyConvert", JobMode::kJoin, false, false, true, true, nullptr,
     [](const CConversionTask&, const test::LossyPipelineProbe& probe, std::size_t) {
       return probe.Holds([](const CLossyPipeline& p) { return p.converting.load(); });
     }},
    // The slow encoder keeps the pipe full: the encode stage waits in a write.
    {"LossyEncode", JobMode::kJoin, false, false, true, false, nullptr,
     [](const CConversionTask& t, const test::LossyPipelineProbe&, std::size_t) {
       return t.processedSamples.load() > 0;
     }},
};

INSTANTIATE_TEST_SUITE_P(Phases, CancelAtPhase, ::testing::ValuesIn(kCancelCases),
                         [](const ::testing::TestParamInfo<CancelCase>& info) {
                           return info.param.name;
                         });

TEST(LossyPauseResume, HeldWhilePausedThenFinishesWhole) {
  const fs::path a = test::LossySource(44100, 2, 15);
  const fs::path b = test::LossySource(48000, 2, 15);
  test::TempDir out;
  const std::size_t threadsBefore = ThreadBaseline();
  test::LossyPipelineProbe probe;  // outlives the task's threads
  CSettings settings;
  test::CTaskRun run(JobMode::kJoin,
                     test::MakeJoinTask({a, b}, (out / "joined.mp3").string(), false), settings);
  run.job.bodies.lossyDecode = probe.Body();

  // Paused from the start: nothing reaches the encoder.
  run.job.paused = true;
  run.Start();
  ASSERT_TRUE(WaitUntil([&] {
    return probe.Holds([](const CLossyPipeline& p) { return p.decodingSource.load(); });
  }));
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(run.task->processedSamples.load(), 0);
  EXPECT_TRUE(run.task->IsRunning());

  // Resumed, then paused again half-way: the encoder holds still once its chunk is out.
  run.job.paused = false;
  ASSERT_TRUE(WaitUntil([&] { return run.task->processedSamples.load() > 0; }));
  run.job.paused = true;
  std::this_thread::sleep_for(100ms);
  const std::int64_t held = run.task->processedSamples.load();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(run.task->processedSamples.load(), held);

  run.job.paused = false;
  ASSERT_TRUE(run.Wait(120s)) << run.Logs();
  run.ExpectEndedOnce(true);
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_TRUE(test::NoChildLeft());
  // Thirty seconds of audio, every sample through the encoder.
  const test::DecodedFile decoded = test::DecodeWithMpg123(out / "joined.mp3");
  ASSERT_TRUE(decoded.ok);
  const double seconds =
      double(decoded.samples.size()) / double(decoded.channels) / double(decoded.rate);
  EXPECT_NEAR(seconds, 30.0, 0.2);
}

// A whole job cancelled while its tasks run, with the real bodies and the runner: it
// closes, every started task ended once, and no task starts after the cancel.
TEST(JobCancel, RunningJobClosesWithEveryTaskEndedOnce) {
  const fs::path a = test::LossySource(44100, 2, 15);
  test::TempDir out, bin;
  WriteSlowEncoder(bin.path());
  test::ScopedPathPrefix path(bin.path());
  const std::size_t threadsBefore = ThreadBaseline();

  CSettings settings;
  settings.concurrency = 2;
  settings.joinUseDefaultName = 1;
  CJobPlan plan = test::MakePlan(JobMode::kJoin, settings);
  for (int i = 0; i < 4; ++i)
    test::AddTask(
        plan, test::MakeJoinTask({a, a}, (out / ("joined " + std::to_string(i) + ".mp3")).string(),
                                 i % 2 == 0));
  test::CRecordingView view;
  CJobRunner runner(std::move(plan), &view, nullptr, nullptr, test::RealBodyOptions());
  runner.Open();
  ASSERT_TRUE(test::Pump(runner, [&] {
    return runner.counters().running == 2 && runner.task(1) &&
           runner.task(1)->processedSamples.load() > 0;
  }));
  EXPECT_TRUE(runner.Cancel(false));
  ASSERT_TRUE(test::Pump(
      runner, [&] { return runner.Closed(); }, 60s));
  EXPECT_EQ(view.closed, std::vector<bool>{true});
  EXPECT_TRUE(runner.cancelled());
  const JobCounters counters = runner.counters();
  EXPECT_EQ(counters.running, 0);
  EXPECT_EQ(counters.queued + counters.done + counters.error, 4);
  for (std::size_t row = 0; row < 4; ++row) {
    const int closing =
        test::CountRowLines(runner, row, LogLevel::kSuccess, test::kClosingLineRegex) +
        test::CountRowLines(runner, row, LogLevel::kError, test::kClosingLineRegex);
    EXPECT_EQ(closing, runner.rows()[row].icon == RowIcon::kQueued ? 0 : 1)
        << test::RowLog(runner, row);
  }
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_TRUE(test::NoChildLeft());
}

// An encoder that stops reading (hung, or blocked on its own output) must not hold a
// cancelled task, or the job, forever: the task stops writing to it, closes its input and
// reaps it.
TEST(LossyCancel, EncoderThatStopsReadingDoesNotHoldTheCancel) {
  const fs::path a = test::LossySource(44100, 2, 15);
  test::TempDir out, bin;
  test::WriteScript(bin / "lame", "exec sleep 40");
  test::ScopedPathPrefix path(bin.path());
  const std::size_t threadsBefore = ThreadBaseline();
  test::LossyPipelineProbe probe;  // outlives the task's threads
  CSettings settings;
  test::CTaskRun run(JobMode::kJoin,
                     test::MakeJoinTask({a, a}, (out / "joined.mp3").string(), false), settings);
  run.job.bodies.lossyDecode = probe.Body();
  run.Start();
  // The pipe is full once the decoder has decoded more than it holds.
  ASSERT_TRUE(WaitUntil(
      [&] { return probe.Holds([](const CLossyPipeline& p) { return p.encoding.load(); }); }));
  std::this_thread::sleep_for(500ms);
  const auto cancelled = std::chrono::steady_clock::now();
  test::CancelTask(*run.task);
  ASSERT_TRUE(run.Wait(60s)) << run.Logs();
  EXPECT_LT(std::chrono::steady_clock::now() - cancelled, 20s);
  run.ExpectEndedOnce(false);
  EXPECT_EQ(ThreadCount(), threadsBefore);
  EXPECT_TRUE(test::NoChildLeft());
}

}  // namespace
}  // namespace sundrel
