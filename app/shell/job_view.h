// How the job runner talks to what shows it (the progress window, the command line's
// reporter) and to the platform around a job (sounds, the file browser). Every method has a
// do-nothing default, so a view implements only what it shows.
//
// Threads: the runner calls these on its consumer thread only (the thread that calls
// CJobRunner::Open, ProcessEvents, TogglePause and Cancel), never on a task thread.
#pragma once

#include <cstddef>
#include <string>

#include "app/shell/log_model.h"

namespace sundrel {

// The platform's taskbar progress indicator.
enum class TaskbarState { kNone, kIndeterminate, kNormal, kError, kPaused };

class IJobView {
 public:
  virtual ~IJobView() = default;

  // Row `row` changed (texts, icon, bar).
  virtual void OnRowChanged(std::size_t /*row*/) {}
  virtual void OnCaptionChanged(const std::string& /*caption*/) {}
  // The overall figures changed.
  virtual void OnOverallChanged() {}
  // The "Pause" and "Cancel" buttons changed text, enabled state or visibility.
  virtual void OnButtonsChanged() {}
  virtual void OnTaskbarChanged() {}
  // A log line was filed; the outcome says whether to bring the log up and expand its task.
  virtual void OnLogLine(const LogLineOutcome& /*outcome*/) {}
  // Scroll the list to follow started tasks: make the row two thirds of a page below `row`
  // visible (or the last row). At the end of the job `row` is the last row, shown itself.
  virtual void OnScrollToRow(std::size_t /*row*/, bool /*endOfJob*/) {}
  // Every task has ended; the window now offers "Open Dir" and "Finish" or closes itself.
  virtual void OnJobEnded() {}
  // The tasks have been released and the window closes; `cancelled` as the builder reads it.
  virtual void OnClosed(bool /*cancelled*/) {}
};

// Shell actions of the progress window. A front end that has no such facility keeps the
// defaults. (The end sounds are the job session's: IAfterDonePort::PlayEndSounds.)
class IJobSignals {
 public:
  virtual ~IJobSignals() = default;
  // "Open Dir": show a folder in the desktop's file browser.
  virtual void OpenFolder(const std::string& /*folder*/) {}
};

}  // namespace sundrel
