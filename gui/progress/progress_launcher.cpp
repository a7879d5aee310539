/*
 * Runs one job at a time: the job session begins, a modal progress window runs the plan, and the
 * session ends with whether the job was cancelled. window_ points at the window on the stack only
 * while it is executing, which is what Running, JobOpen and CancelForSessionEnd rely on.
 */
#include "gui/progress/progress_launcher.h"

#include <memory>
#include <utility>

#include "app/shell/job_session.h"

namespace sundrel::gui {

CProgressLauncher::CProgressLauncher(QWidget* parent, IAfterDonePort* afterDone,
                                     ProgressWindowPorts ports, JobRunnerOptions options)
    : parent_(parent), afterDone_(afterDone), ports_(ports), options_(std::move(options)) {}

void CProgressLauncher::Launch(sundrel::CJobPlan plan) {
  // An empty plan starts no session and leaves lastCancelled_ unchanged.
  if (plan.tasks.empty())
    return;
  if (!plan.settings)
    plan.settings = std::make_shared<const CSettings>();
  CJobSession session(plan.settings, afterDone_);
  JobRunnerOptions options = options_;
  session.PrepareRunner(options);
  session.Begin();
  bool cancelled = true;
  {
    CProgressWindow window(std::move(plan), ports_, std::move(options), parent_);
    window_ = &window;
    window.exec();
    // Cleared before the block ends and destroys the window, so CancelForSessionEnd never reaches
    // a destroyed window.
    window_ = nullptr;
    cancelled = window.cancelled();
  }
  lastCancelled_ = cancelled;
  // End runs after the window and its runner have been destroyed.
  session.End(cancelled);
}

void CProgressLauncher::CancelForSessionEnd() {
  if (window_)
    window_->CancelWithoutAsking();
}

}  // namespace sundrel::gui
