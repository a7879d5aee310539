// Running a planned job from start to end, the way every builder's command does it:
// keep-awake, main window hidden ("HidWnd"), the runner until it closes, main window back,
// then the after-done action with the runner's cancelled flag. For front ends that run
// the job in a loop of their own (the command line); a window runs the same steps around
// its modal progress window.
#pragma once

#include <functional>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/after_done.h"
#include "app/shell/job_runner.h"
#include "app/shell/job_view.h"

namespace sundrel {

struct RunJobPorts {
  IJobView* view = nullptr;
  IJobSignals* signals = nullptr;
  IPromptsPort* prompts = nullptr;
  IAfterDonePort* afterDone = nullptr;  // null: nothing around the job
  // Asked between rounds of the loop; true cancels the job without the question (an
  // interrupt on the command line).
  std::function<bool()> cancelRequested;
  // Called with the runner once it exists, before it opens. The runner lives until RunJob
  // returns; a view that reads the rows and the log from it takes it here.
  std::function<void(const CJobRunner&)> runnerReady;
};

struct RunJobResult {
  bool ran = false;  // the plan held tasks
  bool cancelled = false;
  JobCounters counters;
};

// Runs `plan` (nothing when it has no task). A job that ends with "Act" 0 has nobody to
// press "Finish" here; it is finished as the button would, so the after-done action does not
// run (as after "Finish").
RunJobResult RunJob(CJobPlan plan, const RunJobPorts& ports, JobRunnerOptions options = {});

}  // namespace sundrel
