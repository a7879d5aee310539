// A dry run: the tasks a builder planned, shown instead of run. One line per source of
// every task, tab-separated, so that scripts can read it:
//   task  kind  source  start  length  output  start-time  length-time  start-sample
//   length-sample
// where kind is cut, cut-split (cut into pieces by the cutting mode), cut-amplitude, join
// or join-lossy, and start and length count interleaved samples (a length of 0 runs to the
// end of the source); the last four give them again as --section reads them
// ("00:01:00.000", "2646000s"; "end" for a length to the end). With --json: one object per
// task.
#pragma once

#include <string>

#include "app/jobs/job_plan.h"

namespace sundrel::cli {

// The kind text of a planned task in a job of `jobMode`.
std::string TaskKind(const CConversionTask& task, JobMode jobMode);

std::string DescribePlanText(const CJobPlan& plan);
std::string DescribePlanJson(const CJobPlan& plan);

}  // namespace sundrel::cli
