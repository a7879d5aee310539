// resume: going on with a job that was cut short, listing and forgetting such jobs.
#include <ctime>

#include "app/shell/job_journal.h"
#include "app/shell/job_resume.h"
#include "cli/cli_prompts.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/job_execution.h"
#include "engine/tasks/encoder_process.h"

namespace sundrel::cli {

namespace {

// Formats epoch seconds as local time, "YYYY-MM-DD HH:MM:SS", which the 32-byte buffer holds for
// four-digit years.
std::string LocalTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  localtime_r(&time, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// A task that is not in direct mode re-encodes and so needs lame; a plan of direct tasks only, or
// with no tasks, does not.
bool NeedsEncoder(const CJobPlan& plan) {
  for (const auto& task : plan.tasks) {
    if (!task->directMode)
      return true;
  }
  return false;
}

}  // namespace

int RunResume(const CommandContext& context) {
  const CliOptions& options = context.options;
  const std::vector<InterruptedJob> jobs = FindInterruptedJobs(JobJournalFolder());
  if (options.list) {
    for (const InterruptedJob& job : jobs) {
      context.out << LocalTime(job.startedSeconds) << "  " << job.WhatText() << " ("
                  << job.ProgressText() << ")\n";
    }
    if (jobs.empty() && !options.quiet)
      context.err << "sundrel-cli: no job was cut short\n";
    context.out << std::flush;
    return kExitOk;
  }
  if (options.discard) {
    int failed = 0;
    for (const InterruptedJob& job : jobs) {
      if (!DiscardInterruptedJob(job)) {
        ++failed;
        context.err << "sundrel-cli: the " << job.WhatText()
                    << " is in use by another program; it was not forgotten\n";
      }
    }
    if (!options.quiet) {
      // The forgotten count is all jobs minus failures: three jobs with one in use print "2
      // interrupted jobs forgotten".
      const std::size_t forgotten = jobs.size() - static_cast<std::size_t>(failed);
      context.err << "sundrel-cli: " << forgotten
                  << (forgotten == 1 ? " interrupted job forgotten\n"
                                     : " interrupted jobs forgotten\n");
    }
    context.err << std::flush;
    // A single job left in use makes the command fail, even when the others were forgotten.
    return failed == 0 ? kExitOk : kExitFailure;
  }

  if (jobs.empty()) {
    context.err << "sundrel-cli: nothing to resume: no job was cut short\n" << std::flush;
    return kExitFailure;
  }
  // Only the first job found is resumed; any others stay for a later resume.
  const InterruptedJob& job = jobs.front();
  CCliPrompts prompts(context.err);
  ResumedPlan resumed = BuildResumedPlan(job, prompts);
  // A non-empty refusal means the plan cannot be rebuilt; nothing runs, and the user is pointed to
  // --discard.
  if (!resumed.refusal.empty()) {
    context.err << "sundrel-cli: cannot resume the " << job.WhatText() << ": " << resumed.refusal
                << "\n(sundrel-cli resume --discard forgets it)\n"
                << std::flush;
    return kExitFailure;
  }
  // Checked before anything runs, so a missing encoder ends the command without starting any task.
  if (NeedsEncoder(resumed.plan) && FindProgram("lame").empty()) {
    context.err << "sundrel-cli: lame not found; install the lame package\n" << std::flush;
    return kExitFailure;
  }
  if (!options.quiet) {
    context.err << "sundrel-cli: resuming the " << job.WhatText() << " (" << job.ProgressText()
                << ")\n"
                << std::flush;
  }
  ReporterOptions reporter;
  reporter.terminal = context.errIsTerminal;
  reporter.quiet = options.quiet;
  reporter.json = options.json;
  reporter.columns = context.columns;
  // The last field is the dry-run flag, false here: a resume always runs its plan.
  const JobIo io{context.out, context.err, prompts, reporter, false};
  // shownCount() passes on the prompts BuildResumedPlan already showed, as the other commands pass
  // shownBefore.
  return ExecutePlan(std::move(resumed.plan), io, prompts.shownCount());
}

}  // namespace sundrel::cli
