// How a conversion task reports to the world: progress records, cell texts, log lines and
// the end of its body. The desktop program posted these as window messages; here they go
// through a sink that the job runner owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sundrel {

class CConversionTask;

// Message numbers of the four reports, kept for front ends that route them as messages.
inline constexpr int WM_TASK_PROGRESS = 1124;
inline constexpr int WM_TASK_CELL = 1125;
inline constexpr int WM_TASK_LOG = 1126;
inline constexpr int WM_TASK_FINISHED = 1129;

// Log levels.
inline constexpr int kLogSuccess = 0;
inline constexpr int kLogWarning = 1;
inline constexpr int kLogError = 2;

// Cells of a task's row that a task writes.
inline constexpr int kCellStatus = 0;
inline constexpr int kCellSource = 1;
inline constexpr int kCellOutput = 2;

// Status texts the bodies show in kCellStatus.
inline constexpr const char* kStatusScanning = "  Scanning";
inline constexpr const char* kStatusCutting = "  Cutting";
inline constexpr const char* kStatusJoining = "  Joining";

// Receives the reports of every task of a job.
//
// Threads: every method may be called from any task thread, several at once, so an
// implementation must be thread-safe. Implementations only enqueue (the reports are
// posted, never handled in the caller's thread): one consumer, the user-interface thread
// or the command line's reporter, handles them later in arrival order. A method must not
// call back into the task. Texts are owned values handed over to the sink.
class ITaskEventSink {
 public:
  virtual ~ITaskEventSink() = default;

  // WM_TASK_PROGRESS: the progress record, 1, 3 or 4 strings (percent, speed, elapsed,
  // remaining), for columns 3, 4, 5 and 6 of the task's row.
  virtual void PostProgress(std::int64_t taskIndex, std::vector<std::string> record) = 0;
  // WM_TASK_CELL: the text of one cell (kCellStatus, kCellSource or kCellOutput).
  virtual void PostCell(std::int64_t taskIndex, int column, std::string text) = 0;
  // WM_TASK_LOG: one time-stamped log line at kLogSuccess, kLogWarning or kLogError.
  virtual void PostLog(std::int64_t taskIndex, int level, std::string line) = 0;
  // WM_TASK_FINISHED: the task's body has ended; posted exactly once per started task,
  // after its closing log line. The task's threads may still be finishing: the consumer
  // calls CConversionTask::JoinThreads before it releases the task.
  virtual void PostFinished(CConversionTask* task) = 0;
};

}  // namespace sundrel
