// Carrying out a planned job for a command: a dry run prints the plan; otherwise the job
// runs under the progress reporter until every task has ended or an interrupt cancelled it,
// and the outcome becomes the exit status.
#pragma once

#include <ostream>
#include <string>

#include "app/jobs/job_plan.h"
#include "cli/cli_prompts.h"
#include "cli/progress_reporter.h"

namespace sundrel::cli {

struct JobIo {
  std::ostream& out;
  std::ostream& err;
  CCliPrompts& prompts;
  ReporterOptions reporter;
  bool dryRun = false;
};

// `shownBefore`: the prompts' shownCount() before the builder ran. An empty plan is nothing
// to do: status 1, with a line saying so unless the builder showed its reason already.
int ExecutePlan(CJobPlan plan, const JobIo& io, int shownBefore);

}  // namespace sundrel::cli
