/*
 * Runs one output check at a time on a helper thread started with the first check. Start hands the
 * check to Serve through work_ under mutex_; Serve runs it unlocked and stores a result or
 * exception; Take blocks until done_, then returns or rethrows it. Start and Take must alternate
 * on the owner's thread.
 */
#include "engine/tasks/background_check.h"

#include <system_error>
#include <utility>

#include "engine/tasks/thread_priority.h"

namespace sundrel {

CBackgroundCheck::~CBackgroundCheck() {
  if (!thread_.joinable())
    return;
  {
    std::lock_guard lock(mutex_);
    // stop_ is set under the lock so that Serve's wait predicate cannot miss it between testing
    // and sleeping.
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void CBackgroundCheck::Start(std::function<COutputCheck()> check) {
  pending_ = true;
  if (!thread_.joinable()) {
    try {
      thread_ = std::thread([this] { Serve(); });
    } catch (const std::system_error&) {
      // No thread: the check runs on the task's thread, as Take would have waited for it.
      std::lock_guard lock(mutex_);
      try {
        result_ = check();
      } catch (...) {
        error_ = std::current_exception();
      }
      done_ = true;
      return;
    }
  }
  {
    std::lock_guard lock(mutex_);
    work_ = std::move(check);
    done_ = false;
  }
  changed_.notify_all();
}

COutputCheck CBackgroundCheck::Take() {
  pending_ = false;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return done_; });
  done_ = false;
  if (error_)
    std::rethrow_exception(std::exchange(error_, nullptr));
  COutputCheck result = std::move(*result_);
  result_.reset();
  return result;
}

void CBackgroundCheck::Serve() {
  ApplyThreadPriority(threadPriority_);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Stop wins over queued work: a check handed over but not yet begun is dropped when the
    // destructor runs.
    changed_.wait(lock, [this] { return stop_ || work_; });
    if (stop_)
      return;
    std::function<COutputCheck()> work = std::exchange(work_, nullptr);
    lock.unlock();
    std::optional<COutputCheck> result;
    std::exception_ptr error;
    try {
      result = work();
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    result_ = std::move(result);
    error_ = error;
    done_ = true;
    changed_.notify_all();
  }
}

}  // namespace sundrel
