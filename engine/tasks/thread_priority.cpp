#include "engine/tasks/thread_priority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sundrel {

namespace {

constexpr int kIdlePriority = -15;
constexpr int kNiceStep = 5;  // one priority level in nice units
constexpr int kNiceMin = -20;
constexpr int kNiceMax = 19;

}  // namespace

int ThreadPriorityFromSetting(int pri) {
  switch (pri) {
    case 0:
      return kIdlePriority;
    case 1:
      return -2;
    case 2:
      return -1;
    case 4:
      return 1;
    case 5:
      return 2;
    default:
      return 0;
  }
}

ThreadSchedule ScheduleForPriority(int threadPriority) {
  if (threadPriority <= kIdlePriority)
    return {true, 0};
  int delta = -kNiceStep * std::clamp(threadPriority, kNiceMin, kNiceMax);
  return {false, std::clamp(delta, kNiceMin - kNiceMax, kNiceMax - kNiceMin)};
}

bool ApplyThreadPriority(int threadPriority) {
  const ThreadSchedule schedule = ScheduleForPriority(threadPriority);
  if (schedule.idle) {
    sched_param param{};
    param.sched_priority = 0;
    return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
  }
  if (schedule.niceDelta == 0)
    return true;
  // On Linux the nice value belongs to each thread, addressed by its kernel thread id; the
  // change is relative, so a program started under `nice` stays below its peers.
  const auto tid = static_cast<id_t>(syscall(SYS_gettid));
  errno = 0;
  const int current = getpriority(PRIO_PROCESS, tid);
  if (current == -1 && errno != 0)
    return false;
  const int wanted = std::clamp(current + schedule.niceDelta, kNiceMin, kNiceMax);
  return setpriority(PRIO_PROCESS, tid, wanted) == 0;
}

}  // namespace sundrel
