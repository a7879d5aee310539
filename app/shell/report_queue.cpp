/*
 * Collects task reports under one mutex in arrival order. Only a finished report wakes the
 * consumer, both through the condition variable WaitFor sleeps on and through the wake callback.
 * woken_ allows one wake per batch: the first finished report sets it and TakeAll clears it, so a
 * second finished report before TakeAll is queued without a wake.
 */
#include "app/shell/report_queue.h"

#include <utility>

namespace sundrel {

void CReportQueue::Post(TaskReport report) {
  bool wake = false;
  {
    std::lock_guard lock(mutex_);
    wake = report.kind == ReportKind::kFinished && !woken_;
    woken_ = woken_ || wake;
    reports_.push_back(std::move(report));
  }
  // The notify and the wake_ call come after the lock is released, so the callback never runs
  // while the mutex is held.
  if (!wake)
    return;
  posted_.notify_one();
  if (wake_)
    wake_();
}

void CReportQueue::WakeIfPending() {
  bool pending = false;
  {
    std::lock_guard lock(mutex_);
    pending = !reports_.empty();
  }
  if (pending && wake_)
    wake_();
}

void CReportQueue::PostProgress(std::int64_t taskIndex, ProgressRecord record) {
  Post({.kind = ReportKind::kProgress,
        .taskIndex = taskIndex,
        .texts = std::move(record.texts),
        .processedSamples = record.processedSamples,
        .processedSeconds = record.processedSeconds,
        .done = record.done});
}

void CReportQueue::PostCell(std::int64_t taskIndex, int column, std::string text) {
  Post({.kind = ReportKind::kCell,
        .taskIndex = taskIndex,
        .column = column,
        .texts = {std::move(text)}});
}

void CReportQueue::PostLog(std::int64_t taskIndex, LogLevel level, std::string line) {
  Post({.kind = ReportKind::kLog,
        .taskIndex = taskIndex,
        .level = level,
        .texts = {std::move(line)}});
}

void CReportQueue::PostFinished(CConversionTask* task) {
  Post({.kind = ReportKind::kFinished, .texts = {}, .task = task});
}

std::deque<TaskReport> CReportQueue::TakeAll() {
  std::deque<TaskReport> taken;
  std::lock_guard lock(mutex_);
  taken.swap(reports_);
  woken_ = false;
  return taken;
}

void CReportQueue::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  // The predicate makes a wake sent before the wait return at once and keeps waiting through
  // spurious wakeups.
  posted_.wait_for(lock, wait, [this] { return woken_; });
}

}  // namespace sundrel
