// The progress record a task posts for its row: percent, speed, elapsed and remaining time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sundrel {

// Whole seconds as "%02d:%02d:%02d" (hours may exceed 99); negative values print as 0.
std::string FormatClock(std::int64_t seconds);

// The samples a record counts as done of `totalSamples`: all of them when `done`, else
// `processedSamples` kept within 0 ... totalSamples (some bodies estimate their counts and
// overshoot). A row's percent is this share of its total; the job's overall percent adds the
// tasks' shares over their totals.
std::int64_t CountedSamples(std::int64_t processedSamples, std::int64_t totalSamples, bool done);

// The record for `processedSamples` of `totalSamples` after `elapsedMs`:
// - always the percent, "%5.2f%%" (100 when `done`; 0 when totalSamples is 0; never above
//   100, since some bodies estimate their counts and may overshoot);
// - when `done` or `counter` is even, and more than 0.1 s have passed: the speed
//   " %5.2fx" (processedSeconds / elapsed), the elapsed time, and the remaining time
//   ("00:00:00" when done, else (100 - percent) * elapsed / percent when percent > 0;
//   left out at 0 percent, giving three strings).
// Times are whole seconds, fractions cut off.
std::vector<std::string> FormatProgressRecord(std::int64_t processedSamples,
                                              std::int64_t totalSamples, double processedSeconds,
                                              std::int64_t elapsedMs, int counter, bool done);

}  // namespace sundrel
