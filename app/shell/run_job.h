// Running a planned job from start to end in a loop of the caller's thread, for front ends
// without an event loop (the command line, tests): the job session around it (keep-awake,
// "HidWnd", after-done action), the runner woken by its reports and by its deadlines, and
// "Finish" pressed as soon as the job has ended. A window runs the same session around its
// modal progress window instead.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/after_done.h"
#include "app/shell/job_runner.h"
#include "app/shell/job_view.h"

namespace sundrel {

// How the loop sleeps between rounds. Wake: any thread (the runner's wake callback).
class IJobWaiter {
 public:
  virtual ~IJobWaiter() = default;
  virtual void Wake() = 0;
  // Returns once woken since the last return, or after `timeout` (null: no timeout).
  virtual void Wait(std::optional<std::chrono::milliseconds> timeout) = 0;
};

// The plain waiter: a flag under a condition variable.
class CWakeEvent : public IJobWaiter {
 public:
  void Wake() override;
  void Wait(std::optional<std::chrono::milliseconds> timeout) override;

 private:
  std::mutex mutex_;
  std::condition_variable woken_;
  bool pending_ = false;
};

struct RunJobPorts {
  IJobView* view = nullptr;
  IJobSignals* jobSignals = nullptr;
  IPromptsPort* prompts = nullptr;
  IAfterDonePort* afterDone = nullptr;  // null: nothing around the job
  IJobWaiter* waiter = nullptr;         // null: a CWakeEvent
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
  // The playlist the cut job appended its outputs to; empty when it has none or it could not
  // be written (the prompts were told why).
  std::string playlistWritten;
};

// Runs `plan` (nothing when it has no task). A job that ends with "Act" 0 has nobody to
// press "Finish" here; it is finished as the button would, so the after-done action does not
// run (as after "Finish").
RunJobResult RunJob(CJobPlan plan, const RunJobPorts& ports, JobRunnerOptions options = {});

}  // namespace sundrel
