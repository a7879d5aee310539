// Work run one piece after the other on a helper thread of its own, in the order it was
// queued; the owner takes the results in the same order, whenever it suits it. The cutter
// walks the source ahead of its writing, opens the next piece's file while it copies the
// current one, and checks its written pieces on such queues; the joiner copies its sources'
// sections on one while it scans the next source. None of these depends on the owner's own
// work until the owner takes its result: the cutter's copying goes on while its checks run,
// and only takes a check's verdict once it is there.
//
// While held, the helper starts no new work (the work under way finishes): a cut holds its
// checks while its planning walk still needs the other processor.
//
// Threads: Push, Hold, Size, FrontDone and TakeFront on the owner's thread; the work on the
// helper thread, which the destructor ends and joins (after the work under way; work not
// started is dropped).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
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
class CWorkQueue {
 public:
  // The helper thread runs at `threadPriority` (thread_priority.h); it starts with the first
  // piece of work.
  explicit CWorkQueue(int threadPriority) : threadPriority_(threadPriority) {}
  ~CWorkQueue() {
    if (!thread_.joinable())
      return;
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  CWorkQueue(const CWorkQueue&) = delete;
  CWorkQueue& operator=(const CWorkQueue&) = delete;

  // Queues `work` behind the work queued before. Without a helper thread to be had, the
  // work runs here and now, as taking its result would have waited for it.
  void Push(std::function<Result()> work) {
    ++size_;
    if (!thread_.joinable() && !noThread_) {
      try {
        thread_ = std::thread([this] { Serve(); });
      } catch (const std::system_error&) {
        noThread_ = true;
      }
    }
    if (noThread_) {
      Outcome outcome = Run(work);
      std::lock_guard lock(mutex_);
      done_.push_back(std::move(outcome));
      return;
    }
    {
      std::lock_guard lock(mutex_);
      waiting_.push_back(std::move(work));
    }
    changed_.notify_all();
  }

  // While `held`, no queued work starts. Taking a result that is not there yet lets go of
  // the hold, so that the owner never waits for work that cannot start.
  void Hold(bool held) {
    {
      std::lock_guard lock(mutex_);
      held_ = held;
    }
    if (!held)
      changed_.notify_all();
  }

  // Queued work whose result has not been taken.
  std::size_t Size() const { return size_; }

  // The oldest result not taken is there: TakeFront would not wait.
  bool FrontDone() {
    std::lock_guard lock(mutex_);
    return !done_.empty();
  }

  // Waits for the oldest result not taken; throws what its work threw. Only with Size() > 0.
  Result TakeFront() {
    --size_;
    std::unique_lock lock(mutex_);
    if (held_ && done_.empty()) {
      held_ = false;
      changed_.notify_all();
    }
    changed_.wait(lock, [this] { return !done_.empty(); });
    Outcome outcome = std::move(done_.front());
    done_.pop_front();
    lock.unlock();
    if (outcome.error)
      std::rethrow_exception(outcome.error);
    return std::move(*outcome.result);
  }

 private:
  struct Outcome {
    std::optional<Result> result;
    std::exception_ptr error;
  };

  static Outcome Run(const std::function<Result()>& work) {
    Outcome outcome;
    try {
      outcome.result.emplace(work());
    } catch (...) {
      outcome.error = std::current_exception();
    }
    return outcome;
  }

  void Serve() {
    ApplyThreadPriority(threadPriority_);
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stop_ || (!held_ && !waiting_.empty()); });
      if (stop_)
        return;
      std::function<Result()> work = std::move(waiting_.front());
      waiting_.pop_front();
      lock.unlock();
      Outcome outcome = Run(work);
      lock.lock();
      done_.push_back(std::move(outcome));
      changed_.notify_all();
    }
  }

  const int threadPriority_;
  std::size_t size_ = 0;   // owner's thread only
  bool noThread_ = false;  // owner's thread only
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<Result()>> waiting_;  // under mutex_: not started
  std::deque<Outcome> done_;                     // under mutex_: finished, not taken
  bool held_ = false;                            // under mutex_
  bool stop_ = false;                            // under mutex_
};

}  // namespace sundrel
