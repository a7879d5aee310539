/*
 * Tests a queue that runs pushed work in the background and hands results back through TakeFront
 * in push order, rethrowing whatever a piece of work threw. Hold stops queued work from starting
 * until it is let go or its result is taken, and destroying the queue waits only for work already
 * under way.
 */
#include "engine/tasks/work_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace sundrel {
namespace {

using namespace std::chrono_literals;

TEST(WorkQueue, ResultsComeInTheOrderTheWorkWasQueuedWithWhatItThrew) {
  CWorkQueue<int> queue(0);
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  // The first work blocks on a shared future, so Size and FrontDone are checked while it cannot
  // have finished.
  queue.Push([released] {
    released.wait();
    return 1;
  });
  queue.Push([]() -> int { throw std::runtime_error("two"); });
  queue.Push([] { return 3; });
  EXPECT_EQ(queue.Size(), 3u);
  EXPECT_FALSE(queue.FrontDone()) << "the first work waits to be released";
  // Releasing before the first TakeFront lets that call return instead of waiting on work that is
  // blocked for good.
  release.set_value();

  EXPECT_EQ(queue.TakeFront(), 1);
  try {
    queue.TakeFront();
    ADD_FAILURE() << "the second work's exception is thrown where its result would be";
  } catch (const std::runtime_error& e) {
    EXPECT_EQ(std::string(e.what()), "two");
  }
  EXPECT_EQ(queue.TakeFront(), 3);
  EXPECT_EQ(queue.Size(), 0u);

  // The queue serves again after it ran dry.
  queue.Push([] { return 4; });
  EXPECT_EQ(queue.TakeFront(), 4);
}

TEST(WorkQueue, HeldWorkWaitsUntilLetGoOrUntilItsResultIsTaken) {
  {
    SCOPED_TRACE("let go");
    CWorkQueue<int> queue(0);
    std::atomic<bool> ran{false};
    queue.Hold(true);
    queue.Push([&ran] {
      ran = true;
      return 5;
    });
    // The 50 ms sleep gives a worker time to start the work if Hold failed to stop it, so ran
    // staying false shows it was held.
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(ran.load());
    EXPECT_FALSE(queue.FrontDone());
    queue.Hold(false);
    EXPECT_EQ(queue.TakeFront(), 5);
    EXPECT_TRUE(ran.load());
  }
  {
    SCOPED_TRACE("taken while held: no wait for work that cannot start");
    CWorkQueue<int> queue(0);
    queue.Hold(true);
    queue.Push([] { return 6; });
    queue.Push([] { return 7; });
    // Taking results while still held must run each work on demand rather than block until
    // Hold(false).
    EXPECT_EQ(queue.TakeFront(), 6);
    EXPECT_EQ(queue.TakeFront(), 7);
  }
}

TEST(WorkQueue, DestroyingItFinishesTheWorkUnderWayAndDropsTheRest) {
  std::atomic<int> started{0};
  std::atomic<bool> firstFinished{false};
  std::promise<void> firstStarted;
  {
    CWorkQueue<int> queue(0);
    queue.Push([&] {
      ++started;
      firstStarted.set_value();
      std::this_thread::sleep_for(30ms);
      firstFinished = true;
      return 1;
    });
    for (int i = 0; i < 5; ++i)
      queue.Push([&started] { return ++started; });
    // The first work must be running when the destructor starts, and its 30 ms sleep keeps the
    // other five still queued then.
    firstStarted.get_future().wait();
  }
  EXPECT_TRUE(firstFinished.load());
  EXPECT_EQ(started.load(), 1) << "work that had not started when the queue went never runs";
}

}  // namespace
}  // namespace sundrel
