/*
 * Files each task's log lines under one root per task and decides, for each warning or error,
 * whether the hidden window comes up and whether the task expands. A process-wide throttle limits
 * expansions across logs through atomics: NoteLine starts its clock at the process's first line,
 * and TryExpand then grants at most one expansion per 2000 ms. ToggleVisible and Close mark the
 * placement as remembered, and AddLine needs that before it brings a hidden window up.
 */
#include "app/shell/log_model.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "engine/tasks/job_context.h"
#include "engine/tasks/task_events.h"

namespace sundrel {

void CLogExpansionThrottle::NoteLine(std::int64_t nowMs) {
  bool started = false;
  // Only the first call wins the exchange, so later lines never move the clock. For example, a
  // first line at 500 ms allows no expansion at 2500 ms (2000 is not more than 2000) but allows
  // one at 2501 ms.
  if (started_.compare_exchange_strong(started, true, std::memory_order_acq_rel))
    lastMs_.store(nowMs, std::memory_order_release);
}

bool CLogExpansionThrottle::TryExpand(std::int64_t nowMs) {
  // Only the consumer threads of the logs call this; a lost race between two jobs' logs at
  // most lets both expand once.
  if (started_.load(std::memory_order_acquire) &&
      nowMs - lastMs_.load(std::memory_order_acquire) <= kIntervalMs)
    return false;
  lastMs_.store(nowMs, std::memory_order_release);
  started_.store(true, std::memory_order_release);
  return true;
}

CLogExpansionThrottle& ProcessLogExpansionThrottle() {
  static CLogExpansionThrottle throttle;
  return throttle;
}

CLogModel::CLogModel(std::int64_t (*clock)(), CLogExpansionThrottle* throttle)
    : clock_(clock ? clock : &MonotonicMilliseconds),
      throttle_(throttle ? throttle : &ProcessLogExpansionThrottle()) {}

void CLogModel::Reset(std::size_t taskCount, const std::vector<std::string>& sources) {
  roots_.clear();
  roots_.reserve(taskCount);
  for (std::size_t i = 1; i <= taskCount; ++i) {
    char number[32];
    std::snprintf(number, sizeof number, "Task %zu", i);
    std::string title = number;
    // A task with no source entry, or an empty one, keeps the bare number; task 2 with
    // "/music/a.mp3" becomes "Task 2: a.mp3".
    if (i <= sources.size() && !sources[i - 1].empty())
      title += ": " + std::filesystem::path(sources[i - 1]).filename().string();
    roots_.push_back({std::move(title), LogLevel::kSuccess, false, {}});
  }
}

LogLineOutcome CLogModel::AddLine(std::size_t row, LogLevel level, std::string text) {
  LogLineOutcome outcome;
  // Every line notes the time before the row check, even one that is then refused.
  throttle_->NoteLine(clock_());
  if (row >= roots_.size())
    return outcome;
  if (level != LogLevel::kSuccess && level != LogLevel::kWarning)
    level = LogLevel::kError;

  LogTaskRoot& root = roots_[row];
  root.lines.push_back({std::move(text), level});
  root.level = level;
  outcome.accepted = true;
  outcome.row = row;
  outcome.lineIndex = root.lines.size() - 1;

  if (level == LogLevel::kSuccess)
    return outcome;
  if (!visible_ && placementRemembered_) {
    visible_ = true;
    outcome.bringUp = true;
  }
  if (throttle_->TryExpand(clock_())) {
    root.expanded = true;
    outcome.expand = true;
  }
  return outcome;
}

bool CLogModel::ToggleVisible() {
  if (visible_) {
    visible_ = false;
    placementRemembered_ = true;
  } else {
    visible_ = true;
  }
  return visible_;
}

void CLogModel::Close() {
  placementRemembered_ = true;
  visible_ = false;
}

}  // namespace sundrel
