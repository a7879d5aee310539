// Reading a written piece back for its check takes as long as reading the source for the
// cut, and the two do not depend on each other until the piece is finished. So the check
// of piece n runs on a thread of its own while the task's thread writes piece n + 1; the
// task's thread takes the verdict before it finishes piece n (its tags) or goes on.
//
// Threads: Start, Pending and Take on the task's thread; the check on the helper thread,
// which the destructor ends and joins (after the check under way).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

#include "engine/tasks/output_verifier.h"

namespace sundrel {

class CBackgroundCheck {
 public:
  // The helper thread runs at `threadPriority` (thread_priority.h); it starts with the first
  // check.
  explicit CBackgroundCheck(int threadPriority) : threadPriority_(threadPriority) {}
  ~CBackgroundCheck();
  CBackgroundCheck(const CBackgroundCheck&) = delete;
  CBackgroundCheck& operator=(const CBackgroundCheck&) = delete;

  // Starts `check`; a started check must have been taken first. Without a helper thread to be
  // had, the check runs here and now.
  void Start(std::function<COutputCheck()> check);
  // A check has been started and not taken.
  bool Pending() const { return pending_; }
  // Waits for the started check's verdict; throws what the check threw.
  COutputCheck Take();

 private:
  void Serve();

  const int threadPriority_;
  bool pending_ = false;  // task's thread only
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<COutputCheck()> work_;  // under mutex_: the check to run
  std::optional<COutputCheck> result_;  // under mutex_
  std::exception_ptr error_;            // under mutex_
  bool done_ = false;                   // under mutex_: result_ or error_ is set
  bool stop_ = false;                   // under mutex_
};

}  // namespace sundrel
