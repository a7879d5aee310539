// One piece of work at a time on a helper thread of its own, whose result the owner takes
// later. The cutter opens the next piece's file on such a helper while its own thread copies
// the current piece, and walks the source ahead of the writing on another: neither depends
// on the copy until the owner takes its result.
//
// Threads: Start, Pending and Take on the owner's thread; the work on the helper thread,
// which the destructor ends and joins (after the work under way).
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "engine/tasks/thread_priority.h"

namespace sundrel {

template <typename Result>
class CBackgroundWork {
 public:
  // The helper thread runs at `threadPriority` (thread_priority.h); it starts with the first
  // piece of work.
  explicit CBackgroundWork(int threadPriority) : threadPriority_(threadPriority) {}
  ~CBackgroundWork() {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  CBackgroundWork(const CBackgroundWork&) = delete;
  CBackgroundWork& operator=(const CBackgroundWork&) = delete;

  // Starts `work`; started work must have been taken first. Without a helper thread to be
  // had, the work runs here and now.
  void Start(std::function<Result()> work) {
    pending_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Serve(); });
      } catch (const std::system_error&) {
        // No thread: the work runs on the owner's thread, as Take would have waited for it.
        std::lock_guard lock(mutex_);
        Run(work, result_, error_);
        done_ = true;
        return;
      }
    }
    {
      std::lock_guard lock(mutex_);
      work_ = std::move(work);
      done_ = false;
    }
    changed_.notify_all();
  }

  // Work has been started and not taken.
  bool Pending() const { return pending_; }

  // Waits for the started work's result; throws what the work threw.
  Result Take() {
    pending_ = false;
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    done_ = false;
    if (error_)
      std::rethrow_exception(std::exchange(error_, nullptr));
    Result result = std::move(*result_);
    result_.reset();
    return result;
  }

 private:
  // Runs `work` into its outcome: a result, or what it threw.
  static void Run(const std::function<Result()>& work, std::optional<Result>& result,
                  std::exception_ptr& error) {
    try {
      result.emplace(work());
    } catch (...) {
      error = std::current_exception();
    }
  }

  void Serve() {
    ApplyThreadPriority(threadPriority_);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || work_; });
      if (stop_)
        return;
      std::function<Result()> work = std::exchange(work_, nullptr);
      lock.unlock();
      std::optional<Result> result;
      std::exception_ptr error;
      Run(work, result, error);
      lock.lock();
      result_ = std::move(result);
      error_ = error;
      done_ = true;
      changed_.notify_all();
    }
  }

  const int threadPriority_;
  bool pending_ = false;  // owner's thread only
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::function<Result()> work_;  // under mutex_: the work to run
  std::optional<Result> result_;  // under mutex_
  std::exception_ptr error_;      // under mutex_
  bool done_ = false;             // under mutex_: result_ or error_ is set
  bool stop_ = false;             // under mutex_
};

}  // namespace sundrel
