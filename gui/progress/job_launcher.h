// What the main window calls to run a planned job.
#pragma once

#include "app/jobs/job_plan.h"

class IJobLauncher {
 public:
  virtual ~IJobLauncher() = default;
  virtual void Launch(sundrel::CJobPlan plan) = 0;
};
