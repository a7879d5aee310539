/*
 * Checks that the pri setting maps to a thread priority and a schedule. It also checks that
 * ApplyThreadPriority changes the nice value or scheduling policy of the calling thread only.
 */
#include "engine/tasks/thread_priority.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <thread>

namespace sundrel {
namespace {

TEST(ThreadPriority, MapsThePriSettingAndItsSchedule) {
  struct Case {
    int pri;
    int priority;
    bool idle;
    int niceDelta;
  } cases[] = {
      {0, -15, true, 0}, {1, -2, false, 10}, {2, -1, false, 5}, {3, 0, false, 0},
      {4, 1, false, -5}, {5, 2, false, -10}, {6, 0, false, 0},  {-1, 0, false, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ThreadPriorityFromSetting(c.pri), c.priority) << c.pri;
    const ThreadSchedule s = ScheduleForPriority(c.priority);
    EXPECT_EQ(s.idle, c.idle) << c.pri;
    EXPECT_EQ(s.niceDelta, c.niceDelta) << c.pri;
  }
}

int ThreadNice() {
  // Passing the kernel thread id reads that thread's own nice value, not the whole process's.
  return getpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)));
}

// Each case runs on a thread of its own: the priority must change that thread only.
TEST(ThreadPriority, AppliesToTheCallingThreadOnly) {
  const int mainNice = ThreadNice();
  int before = 0, after = 0, policy = -1;
  bool applied = false;
  std::thread([&] {
    before = ThreadNice();
    applied = ApplyThreadPriority(-1);
    after = ThreadNice();
  }).join();
  // Applying may fail only when the thread's nice is already 15 or more.
  EXPECT_TRUE(applied || before >= 15);
  if (applied) {
    // A nice of 19 caps the rise: before 16 gives 19, not 21.
    EXPECT_EQ(after, std::min(before + 5, 19));
  }
  EXPECT_EQ(ThreadNice(), mainNice);

  std::thread([&] {
    applied = ApplyThreadPriority(-15);
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
  }).join();
  EXPECT_TRUE(applied);
  EXPECT_EQ(policy, SCHED_IDLE);

  // Raising needs a privilege; without it the call reports failure and changes nothing.
  std::thread([&] {
    before = ThreadNice();
    applied = ApplyThreadPriority(2);
    after = ThreadNice();
  }).join();
  // When privileged, nice drops by 10 but not below -20; when not, it stays unchanged.
  EXPECT_EQ(after, applied ? std::max(before - 10, -20) : before);
}

}  // namespace
}  // namespace sundrel
