// The output names the tasks of one job have taken. Tasks run side by side, and two of them
// may expand their patterns to one name (sections of one file under a pattern without the
// section number, two rows with the same tags): "overwrite" is about files that were there
// before the job, never about another task's output, which would be lost or, with both
// writing at once, interleaved.
#pragma once

#include <mutex>
#include <string>
#include <unordered_set>

namespace sundrel {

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

 private:
  std::mutex mutex_;
  std::unordered_set<std::string> paths_;
};

}  // namespace sundrel
