// Shared pieces of the job runner tests: task bodies that hold until the test lets them go,
// a plan of such tasks, a view that records what it was told, and a loop that drives the
// runner until a condition holds.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/job_plan.h"
#include "app/shell/job_runner.h"

namespace sundrel::test {

// Bodies that record their start, add to the job's totals, then wait until released (or
// cancelled), and end failed when told to.
class CHeldBodies {
 public:
  static constexpr std::int64_t kSamplesPerTask = 1000;

  TaskBodies Bodies() {
    auto body = [this](CConversionTask& task) { Run(task); };
    return {body, body, body};
  }

  void Release(std::int64_t row) {
    std::lock_guard lock(mutex_);
    released_.insert(row);
    changed_.notify_all();
  }
  void ReleaseAll() {
    std::lock_guard lock(mutex_);
    releaseAll_ = true;
    changed_.notify_all();
  }
  // Rows whose body fails (logs an error and sets state 3) once released.
  void FailRow(std::int64_t row) {
    std::lock_guard lock(mutex_);
    failing_.insert(row);
  }
  // Rows whose body logs a deviation (part of its output left out) and then finishes.
  void DeviateRow(std::int64_t row) {
    std::lock_guard lock(mutex_);
    deviating_.insert(row);
  }
  // Rows whose body writes these files (task.writtenFiles) once released.
  void SetWritten(std::int64_t row, std::vector<std::string> files) {
    std::lock_guard lock(mutex_);
    written_[row] = std::move(files);
  }

  std::vector<std::int64_t> StartOrder() const {
    std::lock_guard lock(mutex_);
    return startOrder_;
  }
  int Running() const {
    std::lock_guard lock(mutex_);
    return running_;
  }
  int MaxRunning() const {
    std::lock_guard lock(mutex_);
    return maxRunning_;
  }
  // Bodies that noticed the cancel and went on touching their task for a while.
  int CancelledBodies() const {
    std::lock_guard lock(mutex_);
    return cancelled_;
  }

 private:
  void Run(CConversionTask& task) {
    const std::int64_t row = task.taskIndex;
    {
      std::lock_guard lock(mutex_);
      startOrder_.push_back(row);
      maxRunning_ = std::max(maxRunning_, ++running_);
    }
    task.PostCell(kCellStatus, task.directMode ? kStatusCutting : kStatusJoining);
    task.AddProcessed(kSamplesPerTask / 2, 0.5);
    bool fail = false;
    bool deviate = false;
    std::vector<std::string> files;
    {
      std::unique_lock lock(mutex_);
      // A cancel changes the task's state without a notification: look again now and then.
      while (!releaseAll_ && released_.count(row) == 0 && task.IsRunning())
        changed_.wait_for(lock, std::chrono::milliseconds(2));
      fail = failing_.count(row) > 0;
      deviate = deviating_.count(row) > 0;
      auto found = written_.find(row);
      if (found != written_.end())
        files = found->second;
    }
    if (!task.IsRunning()) {
      // Cancelled: a body takes a moment to notice and still uses its task meanwhile.
      std::this_thread::sleep_for(std::chrono::milliseconds(30));
      task.LogLine(LogLevel::kWarning, "%s stopping");
      std::lock_guard lock(mutex_);
      ++cancelled_;
      --running_;
      return;
    }
    task.AddProcessed(kSamplesPerTask / 2, 0.5);
    task.writtenFiles = files;
    if (deviate)
      task.LogDeviation("%s %s: 512 bytes that are not audio frames left out at 00:00:01",
                        task.sourcePath.c_str());
    if (fail) {
      task.LogLine(LogLevel::kError, "%s made to fail");
      task.Fail();
    }
    std::lock_guard lock(mutex_);
    --running_;
  }

  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::set<std::int64_t> released_;
  std::set<std::int64_t> failing_;
  std::set<std::int64_t> deviating_;
  std::map<std::int64_t, std::vector<std::string>> written_;
  bool releaseAll_ = false;
  std::vector<std::int64_t> startOrder_;
  int running_ = 0;
  int maxRunning_ = 0;
  int cancelled_ = 0;
};

// A plan of `count` tasks of kSamplesPerTask samples each; lossless unless `lossy`.
inline CJobPlan HeldPlan(JobMode jobMode, int count, const CSettings& settings,
                         bool lossy = false) {
  CJobPlan plan;
  plan.jobMode = jobMode;
  plan.settings = std::make_shared<const CSettings>(settings);
  for (int i = 0; i < count; ++i) {
    auto task = std::make_unique<CConversionTask>();
    task->taskIndex = i;
    task->sourcePath = "/music/source " + std::to_string(i) + ".mp3";
    task->outputPath = "/out/piece " + std::to_string(i) + ".mp3";
    task->directMode = !lossy;
    task->totalSamples = CHeldBodies::kSamplesPerTask;
    task->outputChannels = 2;
    task->outputSampleRate = 44100;
    plan.jobTotalSamples += CHeldBodies::kSamplesPerTask;
    plan.tasks.push_back(std::move(task));
  }
  return plan;
}

inline JobRunnerOptions QuickOptions(CHeldBodies& bodies, unsigned processors = 4) {
  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.closeDelayMs = 0;
  options.refreshIntervalMs = 50;
  options.watchIntervalMs = 5;
  options.logicalProcessors = processors;
  options.bodies = bodies.Bodies();
  static CLogExpansionThrottle throttle;  // keeps the process-wide one out of the tests
  options.logThrottle = &throttle;
  return options;
}

// Drives the runner until `done` holds; false after `timeout`.
inline bool Pump(CJobRunner& runner, const std::function<bool()>& done,
                 std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end)
      return false;
    runner.WaitAndProcess(std::chrono::milliseconds(5));
  }
  return true;
}

// Drives the runner for a while without expecting anything to change.
inline void PumpFor(CJobRunner& runner, std::chrono::milliseconds span) {
  const auto end = std::chrono::steady_clock::now() + span;
  while (std::chrono::steady_clock::now() < end)
    runner.WaitAndProcess(std::chrono::milliseconds(5));
}

class CRecordingView : public IJobView {
 public:
  void OnCaptionChanged(const std::string& caption) override { captions.push_back(caption); }
  void OnLogLine(const LogLineOutcome& outcome) override { logLines.push_back(outcome); }
  void OnJobEnded() override { ++ended; }
  void OnClosed(bool cancelled) override { closed.push_back(cancelled); }

  std::vector<std::string> captions;
  std::vector<LogLineOutcome> logLines;
  int ended = 0;
  std::vector<bool> closed;
};

class CRecordingSignals : public IJobSignals {
 public:
  void OpenFolder(const std::string& folder) override { folders.push_back(folder); }

  std::vector<std::string> folders;
};

// Records the end-sound requests and the thread each came on.
class CRecordingSounds : public IAfterDonePort {
 public:
  struct Request {
    int beepCount;
    bool informationSound;
    std::thread::id thread;
  };
  void PlayEndSounds(int beepCount, bool informationSound) override {
    requests.push_back({beepCount, informationSound, std::this_thread::get_id()});
  }
  std::vector<Request> requests;
};

}  // namespace sundrel::test
