#include "app/shell/report_queue.h"

#include <utility>

namespace sundrel {

void CReportQueue::Post(TaskReport report) {
  bool wasEmpty = false;
  {
    std::lock_guard lock(mutex_);
    wasEmpty = reports_.empty();
    reports_.push_back(std::move(report));
  }
  posted_.notify_one();
  if (wasEmpty && wake_)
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

void CReportQueue::PostProgress(std::int64_t taskIndex, std::vector<std::string> record) {
  Post({ReportKind::kProgress, taskIndex, 0, std::move(record), nullptr});
}

void CReportQueue::PostCell(std::int64_t taskIndex, int column, std::string text) {
  Post({ReportKind::kCell, taskIndex, column, {std::move(text)}, nullptr});
}

void CReportQueue::PostLog(std::int64_t taskIndex, int level, std::string line) {
  Post({ReportKind::kLog, taskIndex, level, {std::move(line)}, nullptr});
}

void CReportQueue::PostFinished(CConversionTask* task) {
  Post({ReportKind::kFinished, 0, 0, {}, task});
}

std::deque<TaskReport> CReportQueue::TakeAll() {
  std::deque<TaskReport> taken;
  std::lock_guard lock(mutex_);
  taken.swap(reports_);
  return taken;
}

void CReportQueue::WaitFor(std::chrono::milliseconds wait) {
  std::unique_lock lock(mutex_);
  posted_.wait_for(lock, wait, [this] { return !reports_.empty(); });
}

}  // namespace sundrel
