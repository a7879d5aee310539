/*
 * Carries out a planned job and turns the outcome into an exit status. An empty plan, a dry run or
 * an interrupt that came before the start each returns early. Otherwise a progress reporter, a
 * poll waiter bounded by the reporter's redraw deadline, and the ports wired to them are handed to
 * RunJob. Its counters are then mapped to a status, which is reported as a JSON end event and as a
 * summary line on err.
 */
#include "cli/job_execution.h"

#include "app/shell/job_journal.h"
#include "app/shell/run_job.h"
#include "cli/dry_run.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/job_waiter.h"
#include "cli/json_writer.h"
#include "cli/test_seam.h"

namespace sundrel::cli {

int ExecutePlan(CJobPlan plan, const JobIo& io, int shownBefore) {
  if (plan.empty()) {
    // An unchanged shown count means the builder gave no reason of its own, so the note supplies
    // one.
    if (io.prompts.shownCount() == shownBefore)
      io.prompts.Note("nothing to do: the job has no task");
    else
      io.prompts.Note("nothing to do");
    return kExitFailure;
  }
  if (io.dryRun) {
    io.out << (io.reporter.json ? DescribePlanJson(plan) : DescribePlanText(plan)) << std::flush;
    return kExitOk;
  }
  if (InterruptRequested())
    return InterruptExitStatus();

  const auto taskCount = static_cast<int>(plan.tasks.size());
  CProgressReporter reporter(io.out, io.err, io.reporter);
  bool interruptNoted = false;
  CPollWaiter waiter([&reporter] { return reporter.TimeToRedraw(); });
  RunJobPorts ports;
  ports.view = &reporter;
  ports.waiter = &waiter;
  ports.prompts = &io.prompts;
  // The reporter follows the runner from the moment RunJob hands it over; Attach(nullptr) drops it
  // again before the final Finish().
  ports.runnerReady = [&reporter](const CJobRunner& runner) { reporter.Attach(&runner); };
  // The runner polls this callback, so each poll also ticks the display. The interruption is
  // announced once; every later poll that still sees the interrupt calls NoteJobCancelled().
  ports.cancelRequested = [&] {
    reporter.Tick();
    if (!InterruptRequested())
      return false;
    // Asked again: the job was cancelled after the first answer.
    if (interruptNoted)
      NoteJobCancelled();
    if (!interruptNoted) {
      reporter.Note("interrupted: cancelling the job");
      interruptNoted = true;
    }
    return true;
  };
  JobRunnerOptions options;
  options.startDelayMs = 0;  // no window to look at before the tasks start
  options.closeDelayMs = 0;
  options.journalFolder = JobJournalFolder();
  const RunJobResult result = RunJob(std::move(plan), ports, options);
  reporter.Attach(nullptr);
  reporter.Finish();

  // Precedence: an interrupt beats errors, and errors beat warnings. With 3 tasks, 0 errors and 2
  // done, the status is kExitFailure because done < taskCount.
  int status = kExitOk;
  if (InterruptRequested())
    status = InterruptExitStatus();
  else if (result.counters.error > 0 || result.counters.done < taskCount)
    status = kExitFailure;
  else if (result.counters.warned > 0)
    status = kExitSkipped;  // done, but an output left out what the warnings name

  if (io.reporter.json) {
    io.out << CJsonObject()
                  .Add("event", "end")
                  .Add("tasks", taskCount)
                  .Add("done", result.counters.done)
                  .Add("error", result.counters.error)
                  .Add("interrupted", InterruptRequested())
                  .Add("exitStatus", status)
                  .Add("warned", result.counters.warned)
                  .Text()
           << '\n'
           << std::flush;
  }
  // Only the playlist and success lines obey quiet; the warning, failure and cancellation
  // summaries are always written.
  if (!result.playlistWritten.empty() && !io.reporter.quiet)
    io.err << "sundrel-cli: playlist " << result.playlistWritten << '\n' << std::flush;
  if (status == kExitOk) {
    if (!io.reporter.quiet) {
      io.err << "sundrel-cli: " << taskCount << (taskCount == 1 ? " task" : " tasks") << " done\n"
             << std::flush;
    }
  } else if (status == kExitSkipped) {
    io.err << "sundrel-cli: " << taskCount << (taskCount == 1 ? " task" : " tasks") << " done, "
           << result.counters.warned << " with warnings (see above)\n"
           << std::flush;
  } else if (status == kExitFailure) {
    // For example, 5 tasks with 3 done prints "2 of 5 tasks failed".
    io.err << "sundrel-cli: " << taskCount - result.counters.done << " of " << taskCount
           << (taskCount == 1 ? " task" : " tasks") << " failed\n"
           << std::flush;
  } else {
    // This branch is reached only with an interrupt status, the one value left after the cases
    // above.
    io.err << "sundrel-cli: job cancelled; " << result.counters.done << " of " << taskCount
           << (taskCount == 1 ? " task" : " tasks") << " done before it\n";
    if (InterruptRequested())
      io.err << "sundrel-cli: 'sundrel-cli resume' goes on with it\n";
    io.err << std::flush;
  }
  return status;
}

}  // namespace sundrel::cli
