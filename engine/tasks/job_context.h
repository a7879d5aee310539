// What the tasks of one job share with the job runner: the pause and running flags, the job
// mode, the thread priority, the job's processed totals, the report sink, the settings
// snapshot and the bodies that carry tasks out.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "engine/tasks/output_claims.h"
#include "engine/tasks/task_events.h"
#include "engine/tasks/task_settings.h"

namespace sundrel {

class CConversionTask;

// The kind of job a task belongs to. kNone is a context nobody has set up; Start refuses it
// like any other number outside the two kinds.
enum class JobMode { kNone = 0, kCut = 1, kJoin = 2 };

// A steady millisecond tick (not the wall clock): start ticks and elapsed times.
std::int64_t MonotonicMilliseconds();

// The bodies a task can run. CConversionTask::Start picks one by the task's directMode and
// the job mode; the job runner fills them in (tests put their own in). A body runs on the
// task's main thread after the start protocol (counters 0, startTick now, state 1) and may
// return at any time: the task's end protocol runs after it unless the body ran it itself
// (CConversionTask::EndBody). It reports failures by log lines and state 3, and may throw:
// the exception is logged and fails the task.
struct TaskBodies {
  std::function<void(CConversionTask&)> losslessCut;   // directMode, cut job
  std::function<void(CConversionTask&)> losslessJoin;  // directMode, join job
  std::function<void(CConversionTask&)> lossyDecode;   // not directMode
};

// Owned by the job runner, referenced (not owned) by every task of the job; it must outlive
// every thread of every task. Set the plain fields before the first task starts; only the
// atomics and the totals change while tasks run.
class CJobContext {
 public:
  // Set by the runner: running tasks hold still where they poll it (the amplitude scan and
  // the encoder bridge; lossless bodies run on).
  std::atomic<bool> paused{false};
  // Set while the runner starts tasks; cleared when the job ends or is cancelled.
  std::atomic<bool> running{false};
  JobMode jobMode = JobMode::kNone;
  // Platform-neutral priority of every task thread, ThreadPriorityFromSetting("Pri").
  int threadPriority = 0;
  ITaskEventSink* events = nullptr;               // may be null: reports are then dropped
  std::shared_ptr<const CTaskSettings> settings;  // the job's snapshot; null = defaults
  TaskBodies bodies;
  // Every output a task of this job has created (CreateOutputFile). Any thread.
  COutputClaims outputClaims;
  // The tick source for start ticks and elapsed times; tests replace it.
  std::int64_t (*clock)() = &MonotonicMilliseconds;

  // Adds to the job's processed totals under the totals lock. Any thread.
  void AddProcessed(std::int64_t samples, double seconds);

  struct Totals {
    std::int64_t processedSamples = 0;
    double processedSeconds = 0;
  };
  // A consistent copy of the totals. Any thread.
  Totals ReadTotals() const;

 private:
  mutable std::mutex totalsLock_;
  std::int64_t totalProcessedSamples_ = 0;  // guarded by totalsLock_
  double totalProcessedSeconds_ = 0;        // guarded by totalsLock_
};

}  // namespace sundrel
