// How a conversion task reports to the world: progress records, cell texts, log lines and
// the end of its body. The desktop program posted these as window messages; here they go
// through a sink that the job runner owns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sundrel {

class CConversionTask;

// A task's progress as its row shows it, and the figures the texts were made from: the job's
// overall figures add up the same figures, so the two never tell different stories.
struct ProgressRecord {
  // 1, 3 or 4 strings (percent, speed, elapsed, remaining), for columns 3, 4, 5 and 6 of the
  // task's row.
  std::vector<std::string> texts;
  std::int64_t processedSamples = 0;  // interleaved samples, as the percent counts them
  double processedSeconds = 0;
  bool done = false;  // the closing record: the row reads 100 %
};

// How grave a log line is; also the icon it shows with. The numbers are the ones the command
// line's JSON events carry.
enum class LogLevel { kSuccess = 0, kWarning = 1, kError = 2 };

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

  // The task's progress record.
  virtual void PostProgress(std::int64_t taskIndex, ProgressRecord record) = 0;
  // The text of one cell (kCellStatus, kCellSource or kCellOutput).
  virtual void PostCell(std::int64_t taskIndex, int column, std::string text) = 0;
  // One time-stamped log line at LogLevel::kSuccess, LogLevel::kWarning or
  // LogLevel::kError.
  virtual void PostLog(std::int64_t taskIndex, LogLevel level, std::string line) = 0;
  // The task's body has ended; posted exactly once per started task,
  // after its closing log line. The task's threads may still be finishing: the consumer
  // calls CConversionTask::JoinThreads before it releases the task.
  virtual void PostFinished(CConversionTask* task) = 0;
};

}  // namespace sundrel
