// Loading the command line's PATHs into a file list with the window's loader: files (cue
// sheets imported) and folders (with their subfolders when asked), one load after the other
// in the order given. The loader's messages go to the prompts port.
#pragma once

#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "cli/cli_prompts.h"

namespace sundrel::cli {

enum class LoadStatus { kLoaded, kMissingPath, kInterrupted };

struct LoadResult {
  LoadStatus status = LoadStatus::kLoaded;
  std::string missingPath;  // kMissingPath: the first PATH that does not exist
};

// Every PATH must exist; nothing is loaded otherwise. An interrupt cancels the load. Files
// listed as "Unknown" are named on stderr with their reason, and files cut short with what
// their header claims, when `nameUnreadable` (a command that runs a job names them itself:
// among the inputs it leaves out, or in its log).
LoadResult LoadPaths(CFileList& list, const std::vector<std::string>& paths, bool recursive,
                     const LoadOptions& options, CCliPrompts& prompts, bool nameUnreadable = true);

}  // namespace sundrel::cli
