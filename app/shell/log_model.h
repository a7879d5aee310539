// The log of one job, as the log window shows it: a tree with one root per task ("Task %d")
// and the task's lines below it, each line with its level, each root with the level of its
// latest line. The model also decides when a line brings the hidden window up and when it
// expands its task: warnings and errors do, at most once every 2 s across the process.
//
// Threads: the consumer of the job's reports (the user-interface thread, or the command
// line's reporter) only. Task threads never touch the model; their lines reach it through
// the job runner's queue, so a task's lines come in the order it posted them.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/tasks/task_events.h"

namespace sundrel {

// When a warning or an error last expanded a task in any log of the process. The 2 s limit
// holds across jobs, so a new job that fails at once does not throw the window open again
// right after the last one did.
class CLogExpansionThrottle {
 public:
  // Every log line passes here first: the process's first line starts the clock, so that
  // the burst of lines a job opens with does not pull the window around at once.
  void NoteLine(std::int64_t nowMs);
  // True when an expansion may happen at `nowMs` (more than 2000 ms since the last one, or
  // since the first line); then `nowMs` becomes the last expansion time.
  bool TryExpand(std::int64_t nowMs);

  static constexpr std::int64_t kIntervalMs = 2000;

 private:
  std::atomic<bool> started_{false};
  std::atomic<std::int64_t> lastMs_{0};
};

// The throttle every log window of the process shares.
CLogExpansionThrottle& ProcessLogExpansionThrottle();

struct LogLineItem {
  std::string text;
  LogLevel level = LogLevel::kSuccess;  // also the line's icon
};

struct LogTaskRoot {
  std::string title;                    // "Task %d", counting from 1
  LogLevel level = LogLevel::kSuccess;  // the level of the task's latest line
  bool expanded = false;
  std::vector<LogLineItem> lines;
};

// What the window does for a line that has just been filed.
struct LogLineOutcome {
  bool accepted = false;  // false: the row was no task of the job and nothing changed
  std::size_t row = 0;
  std::size_t lineIndex = 0;
  bool bringUp = false;  // show the hidden window at its remembered place
  bool expand = false;   // expand the task's root and scroll the new line into view
};

class CLogModel {
 public:
  // `clock`: millisecond ticks; `throttle`: the expansion limit (the process-wide one unless
  // a test brings its own).
  explicit CLogModel(std::int64_t (*clock)() = nullptr, CLogExpansionThrottle* throttle = nullptr);

  // Deletes every line and root, then adds the roots "Task 1" ... "Task N", level 0; with
  // `sources` (one per task), each root names its task's file: "Task 1: album.mp3".
  void Reset(std::size_t taskCount, const std::vector<std::string>& sources = {});

  // Files one line (a task's log report) under task `row` at `level`: the line is appended with the
  // level's icon and the root takes the same level. A warning or error (level not 0) brings
  // the hidden window up when a placement is remembered (with none, only the "Log" button
  // shows it), and expands the task when the throttle allows. A row outside the job is
  // refused. A level outside the three counts as an error.
  LogLineOutcome AddLine(std::size_t row, LogLevel level, std::string text);

  // The "Log" button: hides a visible window (its placement is then remembered) or shows a
  // hidden one. Returns whether the window is now visible.
  bool ToggleVisible();
  // The window's close box: remembers the placement and hides the window (the job runs on).
  void Close();
  // A view that restored a saved placement from the profile says so.
  void SetPlacementRemembered(bool remembered) { placementRemembered_ = remembered; }

  bool visible() const { return visible_; }
  bool placementRemembered() const { return placementRemembered_; }
  const std::vector<LogTaskRoot>& roots() const { return roots_; }
  std::size_t size() const { return roots_.size(); }

 private:
  std::int64_t (*clock_)();
  CLogExpansionThrottle* throttle_;
  std::vector<LogTaskRoot> roots_;
  bool visible_ = false;
  bool placementRemembered_ = false;
};

}  // namespace sundrel
