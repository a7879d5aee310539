// Small helpers shared by the stages of the lossy pipeline.
#pragma once

#include <chrono>
#include <string>
#include <system_error>
#include <thread>

#include "engine/tasks/output_files.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/task_settings.h"

namespace sundrel {

// The job's settings snapshot, or the defaults when the job has none.
inline const CTaskSettings& LossySettings(const CConversionTask& task) {
  static const CTaskSettings defaults;
  return task.job && task.job->settings ? *task.job->settings : defaults;
}

// The polling step of the ring waits.
inline void PollPause() {
  std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// Clears an atomic flag when the scope ends, however it ends.
class FlagLowerer {
 public:
  explicit FlagLowerer(std::atomic<bool>& flag) : flag_(flag) {}
  ~FlagLowerer() { flag_.store(false, std::memory_order_release); }
  FlagLowerer(const FlagLowerer&) = delete;
  FlagLowerer& operator=(const FlagLowerer&) = delete;

 private:
  std::atomic<bool>& flag_;
};

}  // namespace sundrel
