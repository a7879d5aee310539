// The job's report queue: task threads post their reports here (ITaskEventSink), one
// consumer takes them in arrival order. A task's end changes what the job does next, so its
// report wakes the consumer at once through a callback: a window queues one call on its own
// thread and the command line leaves its poll(), instead of either of them looking now and
// then. Everything else a task reports (status cells, progress, log lines) only changes what
// is shown and waits for the consumer's next tick, which the runner keeps at most its watch
// interval away while a task runs: a job of many small pieces does not switch threads once
// per piece, and nothing shown is later than a tenth of a second.
//
// Threads: the ITaskEventSink methods and Wake from any thread; SetWake before the first
// post (before the job opens); TakeAll and WaitFor on the consumer thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tasks/task_events.h"

namespace sundrel {

enum class ReportKind { kProgress, kCell, kLog, kFinished };

struct TaskReport {
  ReportKind kind = ReportKind::kProgress;
  std::int64_t taskIndex = 0;
  int column = 0;                       // kCell only
  LogLevel level = LogLevel::kSuccess;  // kLog only
  std::vector<std::string> texts;
  CConversionTask* task = nullptr;  // kFinished only
  // kProgress only: the figures the texts were made from.
  std::int64_t processedSamples = 0;
  double processedSeconds = 0;
  bool done = false;
};

class CReportQueue : public ITaskEventSink {
 public:
  // Called after a task's end was posted, once until the consumer takes the reports, on the
  // posting thread, outside the queue's lock. It must be cheap and must not call back into
  // the runner.
  void SetWake(std::function<void()> wake) { wake_ = std::move(wake); }

  void PostProgress(std::int64_t taskIndex, ProgressRecord record) override;
  void PostCell(std::int64_t taskIndex, int column, std::string text) override;
  void PostLog(std::int64_t taskIndex, LogLevel level, std::string line) override;
  void PostFinished(CConversionTask* task) override;

  // Everything queued so far, oldest first.
  std::deque<TaskReport> TakeAll();
  // Calls the wake when reports wait: for a consumer that returned without taking them (a
  // nested call while a box was open), since later posts will not wake it.
  void WakeIfPending();
  // Waits until a task's end is queued or `wait` has passed.
  void WaitFor(std::chrono::milliseconds wait);

 private:
  void Post(TaskReport report);

  std::function<void()> wake_;
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<TaskReport> reports_;
  // A wake was sent for reports not taken yet.
  bool woken_ = false;
};

}  // namespace sundrel
