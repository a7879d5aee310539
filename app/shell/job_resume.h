// Resuming an interrupted job: its plan built again from the journal's recipe, with the
// outputs its run finished kept where they are still intact.
#pragma once

#include <string>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/job_journal.h"

namespace sundrel {

struct ResumedPlan {
  CJobPlan plan;
  // Why the job cannot be resumed ("" when it can): a source that is gone or changed, or a
  // plan that no longer comes out as it did.
  std::string refusal;
};

// Builds `job` again as it was planned. Messages the builders show go to `prompts`; the
// questions they asked are answered as the user answered them then. The plan goes on
// writing the job's journal (CJobPlan::resumedJournal) and keeps its finished outputs.
ResumedPlan BuildResumedPlan(const InterruptedJob& job, IPromptsPort& prompts);

}  // namespace sundrel
