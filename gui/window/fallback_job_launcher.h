// A small modal window that runs a job until the progress window is plugged in: one row per
// task with its state and progress, the caption, and one button (Cancel, then Close). The
// runner's reports are taken on the GUI thread by a timer; nothing here waits on a worker.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/jobs/prompts.h"
#include "app/shell/after_done.h"
#include "gui/window/job_launcher.h"

namespace sundrel::gui {

class CFallbackJobLauncher : public IJobLauncher {
 public:
  // `afterDone` may be null.
  CFallbackJobLauncher(QWidget* parent, IPromptsPort& prompts, IAfterDonePort* afterDone)
      : parent_(parent), prompts_(prompts), afterDone_(afterDone) {}
  void Launch(CJobPlan plan) override;

 private:
  QPointer<QWidget> parent_;
  IPromptsPort& prompts_;
  IAfterDonePort* afterDone_;
};

}  // namespace sundrel::gui
