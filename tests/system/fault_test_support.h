// Shared pieces of the fault tests: tasks made the way the builders make them, a job run
// with the real bodies to its end, and a private scratch file system (a tmpfs in a mount
// namespace of its own) on which a test can fill the disk or take write access away.
#pragma once

#include <gtest/gtest.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/job_plan.h"
#include "app/jobs/task_settings_of.h"
#include "app/shell/job_runner.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"
#include "tests/tasks/cut_test_support.h"

namespace sundrel::test {

namespace fs = std::filesystem;

// ---- tasks as the builders make them ----

// A lossless cut of `source` into pieces named by `pattern` ("[Section Number]" and
// "[Section Count]" become the piece's number and the count).
inline std::unique_ptr<CConversionTask> MakeCutTask(const fs::path& source,
                                                    const std::string& pattern) {
  const SourceStream s = ReadSourceStream(source);
  auto task = std::make_unique<CConversionTask>();
  task->directMode = true;
  task->splitByMode = true;
  task->sourcePath = source.string();
  task->outputPath = pattern;
  task->sampleRate = task->outputSampleRate = s.sampleRate;
  task->channels = task->outputChannels = s.channels;
  task->samplesPerFrame = s.samplesPerFrame;
  task->totalSamples = s.audioFrames * s.samplesPerFrame * s.channels;
  return task;
}

// A join of `sources` into `output`, lossless or through the encoder, in the format of the
// first source.
inline std::unique_ptr<CConversionTask> MakeJoinTask(const std::vector<fs::path>& sources,
                                                     const std::string& output, bool lossless) {
  auto task = std::make_unique<CConversionTask>();
  task->directMode = lossless;
  task->outputPath = output;
  for (const fs::path& path : sources) {
    const SourceStream s = ReadSourceStream(path);
    CFileToBeJoin join;
    join.path = path.string();
    join.sampleRate = s.sampleRate;
    join.channels = s.channels;
    join.samplesPerFrame = s.samplesPerFrame;
    join.lengthSamples = static_cast<std::uint64_t>(s.audioFrames * s.samplesPerFrame * s.channels);
    join.title = path.stem().string();
    task->totalSamples += static_cast<std::int64_t>(join.lengthSamples);
    task->joinSources.push_back(join);
  }
  if (!task->joinSources.empty()) {
    const CFileToBeJoin& first = task->joinSources.front();
    task->sampleRate = task->outputSampleRate = first.sampleRate;
    task->channels = task->outputChannels = first.channels;
    task->samplesPerFrame = first.samplesPerFrame;
  }
  task->allConstantBitrate = true;
  return task;
}

inline CJobPlan MakePlan(JobMode jobMode, const CSettings& settings) {
  CJobPlan plan;
  plan.jobMode = jobMode;
  plan.settings = std::make_shared<const CSettings>(settings);
  return plan;
}

inline void AddTask(CJobPlan& plan, std::unique_ptr<CConversionTask> task) {
  task->taskIndex = static_cast<std::int64_t>(plan.tasks.size());
  plan.jobTotalSamples += static_cast<std::uint64_t>(task->totalSamples);
  plan.tasks.push_back(std::move(task));
}

// The closing line of every task's ending: exactly one per task.
inline constexpr const char* kClosingLineRegex =
    "(Task status: (OK, no errors occurred\\.|ERROR\\.|done, with warnings: .*)|lossless mp3 "
    "(cutting|joining) status: OK, no errors occurred\\.)";

// ---- one task with the real body, watched report by report ----

// Records every report and hands cell texts and progress records to `hook` first, on the
// task's own thread, so that a test can act at a chosen point of the body (cancel the task
// as the runner would, or change a source under it).
class CHookedSink : public RecordingSink {
 public:
  std::function<void(const Event&)> hook;
  void PostCell(std::int64_t taskIndex, int column, std::string text) override {
    if (hook)
      hook({.kind = Kind::kCell, .taskIndex = taskIndex, .column = column, .texts = {text}});
    RecordingSink::PostCell(taskIndex, column, std::move(text));
  }
  void PostProgress(std::int64_t taskIndex, ProgressRecord record) override {
    if (hook)
      hook({.kind = Kind::kProgress, .taskIndex = taskIndex, .texts = record.texts});
    RecordingSink::PostProgress(taskIndex, std::move(record));
  }
};

// The runner's cancel: a running task becomes failed.
inline void CancelTask(CConversionTask& task) {
  TaskState running = TaskState::kRunning;
  task.state.compare_exchange_strong(running, TaskState::kFailed);
}

// One task of a running job of its own, with the real bodies and a hooked sink.
class CTaskRun {
 public:
  CTaskRun(JobMode jobMode, std::unique_ptr<CConversionTask> made, const CSettings& settings)
      : task(std::move(made)) {
    job.jobMode = jobMode;
    job.events = &sink;
    job.settings = std::make_shared<const CTaskSettings>(TaskSettingsOf(settings));
    job.bodies = DefaultTaskBodies();
    job.running = true;
    task->job = &job;
  }
  ~CTaskRun() {
    job.paused = false;
    CancelTask(*task);
    task->JoinThreads();
  }

  void Start() { task->Start(); }
  // Waits for the finished report and joins the task's threads; false when the report did
  // not come in time.
  bool Wait(std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
    const bool ended = sink.WaitForFinished(1, timeout);
    if (ended)
      task->JoinThreads();
    return ended;
  }
  bool Run() {
    Start();
    return Wait();
  }

  std::string Logs() const {
    std::string all;
    for (const auto& e : sink.Of(RecordingSink::Kind::kLog))
      all += std::to_string(static_cast<int>(e.level)) + ": " + e.texts.at(0) + "\n";
    return all;
  }
  int CountLines(LogLevel level, const std::string& text) const {
    int count = 0;
    for (const auto& e : sink.Of(RecordingSink::Kind::kLog))
      count += e.level == level && IsLogLine(e.texts.at(0), " " + text) ? 1 : 0;
    return count;
  }
  // One finished report, one closing line, and it is the last log line; the state agrees.
  void ExpectEndedOnce(bool ok) const {
    EXPECT_EQ(sink.Of(RecordingSink::Kind::kFinished).size(), 1u);
    EXPECT_EQ(CountLines(LogLevel::kSuccess, kClosingLineRegex) +
                  CountLines(LogLevel::kWarning, kClosingLineRegex) +
                  CountLines(LogLevel::kError, kClosingLineRegex),
              1)
        << Logs();
    const auto logs = sink.Of(RecordingSink::Kind::kLog);
    ASSERT_FALSE(logs.empty());
    EXPECT_TRUE(IsLogLine(logs.back().texts.at(0), " " + std::string(kClosingLineRegex))) << Logs();
    EXPECT_EQ(task->State(), ok ? TaskState::kFinished : TaskState::kFailed) << Logs();
    EXPECT_TRUE(task->ThreadsDone());
  }

  CHookedSink sink;
  CJobContext job;
  std::unique_ptr<CConversionTask> task;
};

// ---- running a job with the real bodies ----

inline JobRunnerOptions RealBodyOptions(unsigned processors = 2) {
  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.closeDelayMs = 0;
  options.refreshIntervalMs = 50;
  options.watchIntervalMs = 5;
  options.logicalProcessors = processors;
  static CLogExpansionThrottle throttle;  // keeps the process-wide one out of the tests
  options.logThrottle = &throttle;
  return options;
}

// Drives `runner` until every task has ended; false (with a failure) when that takes
// longer than `timeout`: something hangs.
inline bool RunToEnd(CJobRunner& runner,
                     std::chrono::milliseconds timeout = std::chrono::seconds(120)) {
  runner.Open();
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (runner.phase() != JobPhase::kEnded && !runner.Closed()) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "the job did not end in time";
      return false;
    }
    runner.WaitAndProcess(std::chrono::milliseconds(20));
  }
  return true;
}

// The log lines of one row, "<level>: <line>" each, for failure messages.
inline std::string RowLog(const CJobRunner& runner, std::size_t row) {
  std::string all;
  for (const LogLineItem& line : runner.log().roots().at(row).lines)
    all += std::to_string(static_cast<int>(line.level)) + ": " + line.text + "\n";
  return all;
}

// How many of a row's lines at `level` read "<time stamp> <text>", `text` a regular
// expression.
inline int CountRowLines(const CJobRunner& runner, std::size_t row, LogLevel level,
                         const std::string& text) {
  int count = 0;
  for (const LogLineItem& line : runner.log().roots().at(row).lines)
    count += line.level == level && IsLogLine(line.text, " " + text) ? 1 : 0;
  return count;
}

inline void ExpectRowEnded(const CJobRunner& runner, std::size_t row, bool ok) {
  SCOPED_TRACE("row " + std::to_string(row));
  EXPECT_EQ(CountRowLines(runner, row, LogLevel::kSuccess, kClosingLineRegex) +
                CountRowLines(runner, row, LogLevel::kWarning, kClosingLineRegex) +
                CountRowLines(runner, row, LogLevel::kError, kClosingLineRegex),
            1)
      << RowLog(runner, row);
  EXPECT_EQ(runner.rows().at(row).icon, ok ? RowIcon::kDone : RowIcon::kError)
      << RowLog(runner, row);
  const CConversionTask* task = runner.task(row);
  ASSERT_NE(task, nullptr);
  EXPECT_EQ(task->State(), ok ? TaskState::kFinished : TaskState::kFailed);
  EXPECT_TRUE(task->BodyEnded());
}

// ---- a private scratch file system ----

struct PrivateMountOutcome {
  bool skipped = false;
  std::string reason;
};

inline constexpr const char* kPrivateMountChildVariable = "SUNDREL_TEST_PRIVATE_MOUNT";
inline constexpr const char* kPrivateMountMarker = "[private tmpfs mounted]";

// Runs `body` on a fresh tmpfs mounted with `data` ("size=64k", ...), read-only when
// `readOnly`, that only `body` sees. The running test is started again in a child copy of
// this program inside a mount namespace of its own (`unshare --mount`, which needs root);
// that copy mounts the tmpfs, runs `body` with its mount point and reports through its exit
// status, so the parent's threads never meet a fork. In the parent the call returns once
// the child has ended: a child that failed fails the test, with its output; a machine that
// allows no private mount skips it (the reason comes back). The test body runs in both
// processes, so work before this call must be harmless to repeat.
inline PrivateMountOutcome RunOnPrivateTmpfs(const std::string& data, bool readOnly,
                                             const std::function<void(const fs::path&)>& body) {
  PrivateMountOutcome outcome;
  if (std::getenv(kPrivateMountChildVariable)) {
    TempDir scratch;
    const fs::path point = scratch / "tmpfs";
    fs::create_directories(point);
    const unsigned long flags = readOnly ? MS_RDONLY : 0;
    if (mount("tmpfs", point.c_str(), "tmpfs", flags, data.c_str()) != 0) {
      // The parent reads a missing marker as "not permitted here".
      std::printf("mount failed: %s\n", std::strerror(errno));
      return outcome;
    }
    std::printf("%s\n", kPrivateMountMarker);
    std::fflush(stdout);
    body(point);
    umount2(point.c_str(), MNT_DETACH);
    return outcome;
  }

  if (geteuid() != 0) {
    outcome.skipped = true;
    outcome.reason = "a private tmpfs needs root (unshare --mount); run as root to test this";
    return outcome;
  }
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  const std::string name = std::string(info->test_suite_name()) + "." + info->name();
  std::error_code ec;
  const fs::path self = fs::read_symlink("/proc/self/exe", ec);
  // The child reports through its exit status and output only: a report file the parent
  // writes must not be written over by it.
  const char* report = std::getenv("GTEST_OUTPUT");
  const std::string savedReport = report ? report : "";
  unsetenv("GTEST_OUTPUT");
  setenv(kPrivateMountChildVariable, "1", 1);
  std::string output;
  const int status = RunProgram({"unshare", "--mount", "--propagation", "private", self.string(),
                                 "--gtest_filter=" + name, "--gtest_brief=0"},
                                &output);
  unsetenv(kPrivateMountChildVariable);
  if (report)
    setenv("GTEST_OUTPUT", savedReport.c_str(), 1);
  if (output.find(kPrivateMountMarker) == std::string::npos) {
    outcome.skipped = true;
    outcome.reason = "no private tmpfs on this machine (unshare --mount or mount refused): " +
                     output.substr(0, 400);
    return outcome;
  }
  EXPECT_EQ(status, 0) << "the test failed inside its private mount namespace:\n" << output;
  return outcome;
}

}  // namespace sundrel::test
