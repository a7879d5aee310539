// An output written under a hidden temporary name in its own folder and renamed to its
// final name only once it is complete and checked: a program that is killed, or a machine
// that stops, never leaves a partial file under a name the user asked for.
//
// The temporary name is a dot, the final name and ".sundrel-part"
// (".Section 003 of 006.mp3.sundrel-part"). While a temporary file is written, its writer
// holds an flock on it. The kernel lets go of that lock however the writer ends (SIGKILL
// included), so an unlocked temporary file is a leftover of a writer that is gone. A lock
// is sturdier than a process id in the name: a process id is reused, means nothing in
// another PID namespace, and on a shared folder says nothing about the other machine's
// processes, while flock is dropped exactly when the last descriptor of the writer goes.
//
// Threads: an object is used by one thread at a time; RemoveLeftoverTemporaries may run on
// any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/tasks/task_file.h"

namespace sundrel {

inline constexpr std::string_view kTemporarySuffix = ".sundrel-part";

// The temporary name of `finalPath`: ".<name>.sundrel-part" in the same folder; `attempt`
// above 0 gives ".<name>.<attempt>.sundrel-part". A name too long for the file system's
// 255 bytes is shortened (at a character boundary) so that the temporary one fits.
std::string TemporaryPathFor(const std::string& finalPath, int attempt = 0);

// True for a file name of the shape TemporaryPathFor gives.
bool IsTemporaryName(std::string_view fileName);

class CStagedOutput {
 public:
  CStagedOutput() = default;
  // Discards the temporary file unless it was published.
  ~CStagedOutput();
  CStagedOutput(CStagedOutput&& other) noexcept;
  CStagedOutput& operator=(CStagedOutput&& other) noexcept;
  CStagedOutput(const CStagedOutput&) = delete;
  CStagedOutput& operator=(const CStagedOutput&) = delete;

  // Creates a new temporary file for `finalPath` (never an existing one), locked, and opens
  // it for writing into `file`. 0, or the errno value of the failure (the folder must exist).
  int Create(const std::string& finalPath, CTaskFile& file);

  bool IsStaged() const { return !temporary_.empty() && !published_; }
  const std::string& FinalPath() const { return final_; }
  const std::string& TemporaryPath() const { return temporary_; }
  // A new final name (the one chosen first was taken meanwhile).
  void SetFinalPath(std::string path) { final_ = std::move(path); }

  // Gives the temporary file its final name in one step (rename(2) in the same folder).
  // With `replace` an existing file of that name is replaced; else it never is, and the
  // call fails with EEXIST. 0 or the errno value; on success the lock is let go.
  int Publish(bool replace);

  // Removes the temporary file (not published yet) and lets go of its lock. Idempotent.
  void Discard();

 private:
  std::string final_;
  std::string temporary_;
  int lock_ = -1;  // holds the flock for as long as the temporary file is ours
  bool published_ = false;
};

// Removes from `folder` the leftovers of writers that are gone: regular files owned by this
// user, named like a temporary file (IsTemporaryName), that nobody holds locked. Never
// follows a link and never touches any other file. Returns how many went.
std::size_t RemoveLeftoverTemporaries(const std::string& folder);

}  // namespace sundrel
