// What the commands that load files share: the prompts port, the settings with the command
// line's changes (saved with --save), the file list loaded from the PATHs and sorted, and
// the context a job builder reads.
#pragma once

#include <optional>

#include "app/jobs/file_list.h"
#include "app/jobs/job_builders.h"
#include "cli/cli_prompts.h"
#include "cli/cli_settings.h"
#include "cli/commands.h"
#include "cli/job_execution.h"
#include "cli/skipped_inputs.h"

namespace sundrel::cli {

class CCommandSession {
 public:
  explicit CCommandSession(const CommandContext& context);

  // Applies the command line's settings and pattern, saves with --save, loads and sorts the
  // list. An exit status when the command must end here, nothing to go on.
  std::optional<int> Prepare();

  // A usage error: the message and the hint, status 2.
  int UsageError(const std::string& message);
  // A failure the program itself reports, status 1.
  int Failure(const std::string& message);

  CSettings& settings() { return settings_.settings(); }
  CFileList& list() { return list_; }
  CCliPrompts& prompts() { return prompts_; }
  JobBuildContext BuildContext() {
    return {list_, settings_.settings(), settings_.patterns(), prompts_};
  }
  JobIo Io();
  // ExecutePlan with this session's output; `shownBefore` as ExecutePlan takes it. With
  // ReportSkippedInputs, the inputs the job leaves out are named first, and a job that
  // otherwise ends well ends with kExitSkipped; so does a job that left every input out
  // (each named with its reason) and has nothing to run.
  int Execute(CJobPlan plan, int shownBefore);
  void ReportSkippedInputs() { reportSkipped_ = true; }

  const CommandContext& context() const { return context_; }

 private:
  // Whether every row of the list is named in `skipped` or in the plan's leftOut.
  bool AllRowsLeftOut(const std::vector<SkippedInput>& skipped, const CJobPlan& plan) const;

  const CommandContext& context_;
  CCliPrompts prompts_;
  CCliSettings settings_;
  CFileList list_;
  bool reportSkipped_ = false;
};

}  // namespace sundrel::cli
