// The output names the tasks of one job have taken. Tasks run side by side, and two of them
// may expand their patterns to one name (sections of one file under a pattern without the
// section number, two rows with the same tags): "overwrite" is about files that were there
// before the job, never about another task's output, which would be lost or, with both
// writing at once, interleaved.
//
// The claims are also where a job's outputs are recorded for a later resume: an observer
// hears of each output just before it gets its final name, and a resumed job names the
// outputs an interrupted run finished, which are kept instead of written again.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

namespace sundrel {

// One output as it was given its final name: enough to tell later whether the file under
// that name is still the very file written (rename keeps the inode and the times).
struct PublishedOutput {
  std::string requested;  // the name the task asked for (before any " (2)")
  std::string path;       // the final name
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::uint64_t inode = 0;
  std::uint64_t device = 0;

  bool operator==(const PublishedOutput&) const = default;
};

// The identity of the file at `path` now, as PublishedOutput records it; nothing when it
// cannot be looked at. `requested` is left empty.
std::optional<PublishedOutput> ReadOutputIdentity(const std::string& path);

class COutputClaims {
 public:
  // Held while an output's name is decided and the file created, so that the check and the
  // claim are one step for every task of the job.
  std::unique_lock<std::mutex> Lock() { return std::unique_lock<std::mutex>(mutex_); }
  // Both with the lock held.
  bool IsClaimed(const std::string& path) const { return paths_.count(path) != 0; }
  void Claim(const std::string& path) { paths_.insert(path); }
  // For an output the task removed again before anything else could rely on it.
  void Release(const std::string& path) { paths_.erase(path); }

  // ---- resume (set before the first task starts) ----
  // Outputs an interrupted run of this job finished. An output asked for under one of
  // these requested names whose file is still intact is kept (TakeKept).
  void SetKept(const std::vector<PublishedOutput>& kept);
  // With the lock held: the kept output for `requested` when its file is still the one
  // recorded (it is then claimed and never handed out again), else nothing.
  std::optional<std::string> TakeKept(const std::string& requested);

  // With the lock held: the kept output for `requested` is made again after all (TakeKept
  // no longer gives it); its file still counts as the job's own (IsKeptFile).
  void MakeAgain(const std::string& requested) { madeAgain_.insert(requested); }
  // With the lock held: whether `path` holds an output an interrupted run of this job
  // finished and that is still intact. Such a file is the job's own: made again, it is
  // replaced, never numbered around.
  bool IsKeptFile(const std::string& path) const;

  // Called (any task thread, the lock not held) with each output just before it is renamed
  // to its final name. Set before the first task starts.
  void SetPublishObserver(std::function<void(const PublishedOutput&)> observer) {
    observer_ = std::move(observer);
  }
  void NotePublishing(const PublishedOutput& output) const {
    if (observer_)
      observer_(output);
  }

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> paths_;
  std::multimap<std::string, PublishedOutput> kept_;  // by requested name
  std::unordered_set<std::string> madeAgain_;         // requested names
  std::function<void(const PublishedOutput&)> observer_;
};

}  // namespace sundrel
