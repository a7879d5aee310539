// Where an output goes and how it is created: unique names, the output folder, the
// "FileExists" rule, and the guarantee that no source is ever opened for writing.
#pragma once

#include <span>
#include <string>

#include "engine/tasks/output_claims.h"
#include "engine/tasks/staged_output.h"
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
    kCreated,      // file is open for writing on the staged temporary file; path is the
                   // final name it will be published under
    kExistsStop,   // the path exists (or is a source) and "FileExists" is 2
    kCreateFailed,  // the file could not be created; error holds errno
    kKept           // a resumed job's output that an interrupted run finished and that is
                    // still intact under `path`: nothing is written, it stays as it is
  };
  Status status = kCreateFailed;
  std::string path;       // the final name
  std::string requested;  // the name asked for, which a renamed path is numbered from
  CTaskFile file;         // writes into staged.TemporaryPath()
  CStagedOutput staged;
  // Publishing replaces a file of the final name ("overwrite"); else it never does.
  bool replace = false;
  int error = 0;
};

// Decides the final name of the output `path` under the "FileExists" rule `fileExists`
// and creates its temporary file (see staged_output.h), which the caller writes, checks
// and then publishes with PublishOutput. The rule is decided against final names only:
//  - rename (0): a path that exists becomes MakeUniquePath(path);
//  - overwrite (1): an existing file is replaced when the output is published (until then
//    it stays as it was);
//  - stop (2): an existing path stops the task.
// A path that names one of `sourcePaths` counts as existing whatever the rule, and
// overwrite becomes rename for it: a source is never written over. Files get mode 0666
// less the umask. The folder must exist already; the leftovers of killed runs in it are
// removed first (RemoveLeftoverTemporaries, at most once a second per folder).
// `writtenPaths` are outputs this task has already written (compared as spelled, since
// they come from the same pattern): overwrite becomes rename for them too, so that two
// pieces whose names collide never leave only the last one.
// `claims` (the job's, when the task has one) extends that to the outputs of every task of
// the job, and gets the final path; when it keeps an interrupted run's output for `path`
// (COutputClaims::TakeKept), the result is kKept with that output's final name; a claimed name counts as taken when a free one is
// looked for, since a staged output is not on disk under its name yet.
COutputCreation CreateOutputFile(const std::string& path, int fileExists,
                                 std::span<const std::string> sourcePaths,
                                 std::span<const std::string> writtenPaths = {},
                                 COutputClaims* claims = nullptr);

enum class PublishStatus { kPublished, kExistsStop, kFailed };

// Gives a created output its final name (creation.path, updated when it changes). A file
// that took the name meanwhile is replaced only under "overwrite" (creation.replace);
// otherwise the output takes the next free name ("rename") or stops the task ("stop").
// kFailed leaves the errno value in creation.error. The caller has closed creation.file.
PublishStatus PublishOutput(COutputCreation& creation, int fileExists,
                            COutputClaims* claims = nullptr);

}  // namespace sundrel
