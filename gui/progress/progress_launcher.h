// Runs a planned job the way the desktop program does: the job session around it (keep-awake,
// the main window hidden for "HidWnd", the after-done action), the progress window modal in
// between.
//
// Threads: the GUI thread.
#pragma once

#include "app/shell/after_done.h"
#include "app/shell/job_runner.h"
#include "gui/progress/progress_window.h"
#include "gui/window/job_launcher.h"

class QWidget;

namespace sundrel::gui {

class CProgressLauncher : public IJobLauncher {
 public:
  // `parent`: the main window; `afterDone`: the platform's actions (null: none); both must
  // outlive the launcher.
  CProgressLauncher(QWidget* parent, IAfterDonePort* afterDone, ProgressWindowPorts ports = {},
                    JobRunnerOptions options = {});

  // Opens the progress window modally and returns when it has closed and the after-done
  // action has run. A plan without tasks does nothing.
  void Launch(sundrel::CJobPlan plan) override;
  void CancelForSessionEnd() override;
  bool Running() const override { return window_ != nullptr; }
  // A job's window is open and its job has not closed yet.
  bool JobOpen() const { return window_ != nullptr && !window_->jobClosed(); }

  // How the last job closed: true when the user cancelled or pressed "Finish".
  bool lastCancelled() const { return lastCancelled_; }

 private:
  QWidget* parent_;
  IAfterDonePort* afterDone_;
  ProgressWindowPorts ports_;
  JobRunnerOptions options_;
  bool lastCancelled_ = false;
  CProgressWindow* window_ = nullptr;  // the open job's window, while Launch runs
};

}  // namespace sundrel::gui
