#include "app/shell/run_job.h"

#include <chrono>
#include <memory>
#include <utility>

namespace sundrel {

namespace {

constexpr std::chrono::milliseconds kLoopWait(200);

}  // namespace

RunJobResult RunJob(CJobPlan plan, const RunJobPorts& ports, JobRunnerOptions options) {
  RunJobResult result;
  if (plan.tasks.empty())
    return result;
  result.ran = true;
  const std::shared_ptr<const CSettings> settings =
      plan.settings ? plan.settings : std::make_shared<const CSettings>();
  plan.settings = settings;

  IAfterDonePort fallback;
  IAfterDonePort& around = ports.afterDone ? *ports.afterDone : fallback;
  RequestKeepAwake(*settings, around);
  if (settings->hidWnd)
    around.HideMainWindow();

  {
    CJobRunner runner(std::move(plan), ports.view, ports.signals, ports.prompts,
                      std::move(options));
    if (ports.runnerReady)
      ports.runnerReady(runner);
    runner.Open();
    while (!runner.Closed()) {
      if (ports.cancelRequested && ports.cancelRequested())
        runner.Cancel(false);
      runner.WaitAndProcess(kLoopWait);
      if (runner.phase() == JobPhase::kEnded)
        runner.Cancel(false);  // "Finish"
    }
    result.cancelled = runner.cancelled();
    result.counters = runner.counters();
  }

  if (settings->hidWnd)
    around.ShowMainWindow();
  RunAfterDoneAction(result.cancelled, *settings, around);
  return result;
}

}  // namespace sundrel
