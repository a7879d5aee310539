// Where an output goes and how it is created: unique names, the output folder, the
// "FileExists" rule, and the guarantee that no source is ever opened for writing.
#pragma once

#include <span>
#include <string>

#include "engine/tasks/output_claims.h"
#include "engine/tasks/task_file.h"

namespace sundrel {

// "FileExists" values.
inline constexpr int kFileExistsRename = 0;
inline constexpr int kFileExistsOverwrite = 1;
inline constexpr int kFileExistsStop = 2;

// The first of "<stem> (2)<ext>", "<stem> (3)<ext>", ... that does not exist, with the
// path split at the last "." of its file name ("/music/a.mp3" -> "/music/a (2).mp3"; a
// name without a dot gets no extension: "/x.y/name" -> "/x.y/name (2)").
std::string MakeUniquePath(const std::string& path);

// The folder part of an output path: everything before its last "/" ("" when none).
std::string OutputFolderOf(const std::string& path);

// Creates `folder` with every missing parent. True when it exists afterwards (an empty
// folder name means the current one and succeeds); otherwise `error`, when given, gets the
// system's error number (ENOTDIR when a file stands where a folder should be).
bool CreateOutputFolder(const std::string& folder, int* error = nullptr);

// The system's text for an error number ("Permission denied"), which the messages about
// an output that could not be made end with.
std::string SystemErrorText(int error);

// True when both paths name one file: the same inode when both exist, else the same
// normalised absolute path.
bool IsSameFile(const std::string& a, const std::string& b);

struct COutputCreation {
  enum Status {
    kCreated,      // file is open for writing; path is the name actually used
    kExistsStop,   // the path exists (or is a source) and "FileExists" is 2
    kCreateFailed  // the file could not be created; error holds errno
  };
  Status status = kCreateFailed;
  std::string path;
  CTaskFile file;
  int error = 0;
};

// Creates the output file `path` under the "FileExists" rule `fileExists`:
//  - rename (0): a path that exists becomes MakeUniquePath(path); the renamed file is
//    created exclusively (O_EXCL), so a file that appears meanwhile is never replaced;
//  - overwrite (1): an existing file is truncated;
//  - stop (2): an existing path stops the task.
// A path that names one of `sourcePaths` counts as existing whatever the rule, and
// overwrite becomes rename for it: a source is never opened for writing. Files are
// opened O_WRONLY|O_CREAT|O_CLOEXEC (plus O_TRUNC, or O_EXCL for new names), mode 0666
// less the umask. The folder must exist already.
// `writtenPaths` are outputs this task has already written (compared as spelled, since
// they come from the same pattern): overwrite becomes rename for them too, so that two
// pieces whose names collide never leave only the last one.
// `claims` (the job's, when the task has one) extends that to the outputs of every task of
// the job, and gets the created file's path.
COutputCreation CreateOutputFile(const std::string& path, int fileExists,
                                 std::span<const std::string> sourcePaths,
                                 std::span<const std::string> writtenPaths = {},
                                 COutputClaims* claims = nullptr);

}  // namespace sundrel
