// The job's figures as the progress window shows them: the caption made of the counters,
// the overall "Done:", "Speed:", "Elapsed:" and "ETA:" values, and how many tasks run at
// once. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "app/jobs/settings.h"
#include "engine/tasks/job_context.h"

namespace sundrel {

inline constexpr const char* kCaptionFinishedCutting = "Finished Cutting";
inline constexpr const char* kCaptionFinishedJoining = "Finished Joining";
inline constexpr const char* kCaptionAborting = "Aborting, Please Wait a Moment...";

struct JobCounters {
  int queued = 0;
  int running = 0;
  int done = 0;
  int error = 0;
  int warned = 0;  // done tasks whose output differs from what was asked (logged warnings)
};

// UpdateCaption's text: "Cutting: %d;   " (cut job) or "Joining: %d;   " (join job) with the
// running count, "Done: %d;   ", "With warnings: %d;   ", "Error: %d;   ", "Queued: %d;   ",
// each only when its counter is not 0.
std::string JobCaption(JobMode jobMode, const JobCounters& counters);

// The overall figures; the initial texts are the window's before the first refresh.
struct OverallFigures {
  std::string done = "0.00%";
  std::string speed = "0.00x";
  std::string elapsed = "00:00:00";
  std::string eta = "00:00:00";
  double percent = 0;  // the overall bar (0 to 100) and, in whole numbers, the taskbar value
};

// RefreshOverall for `elapsedMs` since the first tasks started: seconds = elapsed / 1000 + 0.5;
// percent = processed x 100 / total ("%5.2lf%%"); speed = processed seconds / seconds
// (" %5.2fx"); elapsed = whole seconds; ETA = (100 - percent) x seconds / percent, only when
// percent > 0 (else `previousEta` stays). A total of 0 gives 0 percent; the percent never
// goes past 100, since some bodies estimate their counts.
OverallFigures ComputeOverall(std::int64_t processedSamples, double processedSeconds,
                              std::uint64_t jobTotalSamples, std::int64_t elapsedMs,
                              const std::string& previousEta);

// Tasks running at once: "Concurrent" when above 0, else `logicalProcessors` (no upper
// bound); at most `taskCount`; 1 for a join job in Quick Mode ("JoiMode" 0) with "DisPara"
// on. `logicalProcessors` 0 means the machine's own count.
unsigned ComputeConcurrency(const CSettings& settings, JobMode jobMode, std::size_t taskCount,
                            unsigned logicalProcessors = 0);

}  // namespace sundrel
