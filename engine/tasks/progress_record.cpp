/*
 * Formats the strings of a task's progress record. The percent comes always; speed, elapsed and
 * remaining time come on every other call and at the end.
 */
#include "engine/tasks/progress_record.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>

namespace sundrel {

std::string FormatClock(std::int64_t seconds) {
  seconds = std::max<std::int64_t>(seconds, 0);
  char text[48];
  // For example, 3725 seconds print as "01:02:05"; hours do not wrap at 24.
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02d:%02d", seconds / 3600,
                static_cast<int>(seconds / 60 % 60), static_cast<int>(seconds % 60));
  return text;
}

std::int64_t CountedSamples(std::int64_t processedSamples, std::int64_t totalSamples, bool done) {
  const std::int64_t total = std::max<std::int64_t>(totalSamples, 0);
  return done ? total : std::clamp<std::int64_t>(processedSamples, 0, total);
}

std::vector<std::string> FormatProgressRecord(std::int64_t processedSamples,
                                              std::int64_t totalSamples, double processedSeconds,
                                              std::int64_t elapsedMs, int counter, bool done) {
  double percent = 0;
  if (done)
    percent = 100;
  else if (totalSamples > 0)
    percent =
        double(CountedSamples(processedSamples, totalSamples, false)) * 100 / double(totalSamples);

  char text[64];
  std::vector<std::string> record;
  std::snprintf(text, sizeof text, "%5.2f%%", percent);
  record.emplace_back(text);

  // While running, an odd counter posts the percent alone, so the times refresh only on every
  // second record.
  if (!done && counter % 2 != 0)
    return record;
  const double elapsed = double(elapsedMs) / 1000;
  // Within the first 0.1 s only the percent is posted, so the speed never divides by zero or by a
  // tiny time.
  if (!(elapsed > 0.1))
    return record;

  std::snprintf(text, sizeof text, " %5.2fx", processedSeconds / elapsed);
  record.emplace_back(text);
  record.push_back(FormatClock(static_cast<std::int64_t>(elapsed)));
  if (done)
    record.push_back(FormatClock(0));
  else if (percent > 0)
    record.push_back(FormatClock(static_cast<std::int64_t>((100 - percent) * elapsed / percent)));
  return record;
}

}  // namespace sundrel
