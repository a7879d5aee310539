// Priority of task threads. The "Pri" setting names six levels; the runner turns it into a
// platform-neutral value once per job and every task thread applies that value to itself.
#pragma once

namespace sundrel {

// "Pri" index to thread priority: 0 idle -> -15, 1 lowest -> -2, 2 below normal -> -1,
// 3 normal -> 0, 4 above normal -> 1, 5 highest -> 2; any other index -> 0.
int ThreadPriorityFromSetting(int pri);

// How a thread priority is carried out on Linux: the idle level runs under SCHED_IDLE;
// the others move the thread's nice value by `niceDelta` (positive = lower priority).
struct ThreadSchedule {
  bool idle = false;
  int niceDelta = 0;
};
ThreadSchedule ScheduleForPriority(int threadPriority);

// Applies the priority to the calling thread only. Raising a thread above normal needs a
// privilege that a desktop user rarely holds: then the thread keeps its priority, silently.
// Returns true when the thread now runs as asked.
bool ApplyThreadPriority(int threadPriority);

}  // namespace sundrel
