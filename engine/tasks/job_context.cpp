/*
 * Job-wide helpers: a steady-clock millisecond tick, and processed totals that every task thread
 * adds to and reads under one mutex, so samples and seconds always stay paired.
 */
#include "engine/tasks/job_context.h"

#include <chrono>

namespace sundrel {

std::int64_t MonotonicMilliseconds() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

void CJobContext::AddProcessed(std::int64_t samples, double seconds) {
  std::lock_guard lock(totalsLock_);
  totalProcessedSamples_ += samples;
  totalProcessedSeconds_ += seconds;
}

CJobContext::Totals CJobContext::ReadTotals() const {
  std::lock_guard lock(totalsLock_);
  return {totalProcessedSamples_, totalProcessedSeconds_};
}

}  // namespace sundrel
