// Where the main window hands a planned job: the progress window, or until one is plugged in
// the small fallback window (fallback_job_launcher.h).
#pragma once

#include "app/jobs/job_plan.h"

namespace sundrel::gui {

class IJobLauncher {
 public:
  virtual ~IJobLauncher() = default;
  // Runs the job (the plan holds at least one task) and returns once its window has closed.
  virtual void Launch(CJobPlan plan) = 0;
  // The session ends (a signal, logging out): a running job is cancelled at once, without a
  // question; its tasks end and remove what they had half written. Launch then returns.
  virtual void CancelForSessionEnd() {}
  // Whether a job's window is open.
  virtual bool Running() const { return false; }
};

}  // namespace sundrel::gui
