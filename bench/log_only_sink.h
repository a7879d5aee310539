// The report sink of the benchmark programs: log lines go to stderr, everything else is
// dropped, so that a failed run says why without the reports costing time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tasks/task_events.h"

namespace sundrel::bench {

class LogOnlySink : public ITaskEventSink {
 public:
  void PostProgress(std::int64_t, ProgressRecord) override {}
  void PostCell(std::int64_t, int, std::string) override {}
  void PostLog(std::int64_t, LogLevel level, std::string line) override {
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "log %d: %s\n", static_cast<int>(level), line.c_str());
  }
  void PostFinished(CConversionTask*) override {}

 private:
  std::mutex mutex_;
};

}  // namespace sundrel::bench
