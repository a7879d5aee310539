// The output names of one job, made distinct when the job is built: tasks run side by side
// and finish in any order, so a name two tasks expand to alike is numbered here, in job
// order (the second "X.mp3" becomes "X (2).mp3", the third "X (3).mp3"), not by whichever
// task creates its file first. Two builds of one job over the same folder give the same
// names.
//
// Threads: the builder's.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/conversion_task.h"

namespace sundrel {

// "<stem> (n)<ext>" of `path`, split at the last "." of its file name, as the tasks' own
// renaming does ("/a/x.mp3", 2 -> "/a/x (2).mp3").
std::string NumberedOutputPath(const std::string& path, int n);

// Gives every task's outputPath a name no earlier task of `tasks` holds. A name that holds
// no section token is a whole output's: with `avoidExisting` (the "rename" rule) a file that
// is there already, or a source of the job, also counts as taken, so that the task does not
// rename it at run time. A name with section tokens is a pattern its pieces are filled from;
// two tasks with one pattern would fill in the same names.
void ReserveOutputNames(std::vector<std::unique_ptr<CConversionTask>>& tasks, bool avoidExisting);

}  // namespace sundrel
