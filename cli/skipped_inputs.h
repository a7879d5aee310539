// The inputs a job leaves out, named with the reason: files of the command line that the
// loader did not take, and list rows that no task of the planned job reads (unreadable, not
// MPEG audio, without frames, too short to cut).
#pragma once

#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/job_plan.h"

namespace sundrel::cli {

struct SkippedInput {
  std::string path;
  std::string reason;
};

// `paths` are the command line's PATHs; a folder's files that are not MPEG audio are no
// inputs of the user's and are not named.
std::vector<SkippedInput> FindSkippedInputs(const std::vector<std::string>& paths,
                                            const CFileList& list, const CJobPlan& plan);

}  // namespace sundrel::cli
