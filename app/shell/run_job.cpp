/*
 * Drives a job on the calling thread. The session wraps the runner, and the runner's wake callback
 * signals a waiter. The loop sleeps on the waiter until it is woken or the runner's next deadline
 * passes, then processes events, until the runner closes. CWakeEvent's pending flag keeps a wake
 * that arrives before Wait from being lost.
 */
#include "app/shell/run_job.h"

#include <memory>
#include <utility>

#include "app/shell/job_session.h"

namespace sundrel {

void CWakeEvent::Wake() {
  {
    std::lock_guard lock(mutex_);
    pending_ = true;
  }
  woken_.notify_one();
}

void CWakeEvent::Wait(std::optional<std::chrono::milliseconds> timeout) {
  std::unique_lock lock(mutex_);
  if (timeout)
    woken_.wait_for(lock, *timeout, [this] { return pending_; });
  else
    woken_.wait(lock, [this] { return pending_; });
  // The flag is cleared after a timeout as well as after a wake, so a wake from one round never
  // carries into the next.
  pending_ = false;
}

RunJobResult RunJob(CJobPlan plan, const RunJobPorts& ports, JobRunnerOptions options) {
  RunJobResult result;
  if (plan.tasks.empty())
    return result;
  result.ran = true;
  if (!plan.settings)
    plan.settings = std::make_shared<const CSettings>();

  CWakeEvent ownWaiter;
  IJobWaiter& waiter = ports.waiter ? *ports.waiter : ownWaiter;
  CJobSession session(plan.settings, ports.afterDone);
  session.PrepareRunner(options);
  session.Begin();
  {
    CJobRunner runner(std::move(plan), ports.view, ports.jobSignals, ports.prompts,
                      std::move(options));
    runner.SetWake([&waiter] { waiter.Wake(); });
    if (ports.runnerReady)
      ports.runnerReady(runner);
    runner.Open();
    runner.ProcessEvents();
    while (!runner.Closed()) {
      if (ports.cancelRequested && ports.cancelRequested())
        runner.Cancel(false);
      if (runner.phase() == JobPhase::kEnded) {
        runner.Cancel(false);  // "Finish"
        continue;
      }
      waiter.Wait(runner.TimeToNextDeadline());
      runner.ProcessEvents();
    }
    result.cancelled = runner.cancelled();
    result.counters = runner.counters();
    if (runner.playlistWritten())
      result.playlistWritten = runner.playlistPath();
  }
  // End comes after the runner's scope closes, so the window returns and the after-done action
  // runs only once the runner is destroyed.
  session.End(result.cancelled);
  return result;
}

}  // namespace sundrel
