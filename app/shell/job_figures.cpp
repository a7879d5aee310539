/*
 * Builds the progress window's caption from the task counters and the overall done, speed, elapsed
 * and ETA texts from sample and time totals, and decides how many tasks run at once. Each result
 * comes from the arguments alone; only the concurrency reads the machine's processor count, and
 * only when none is passed.
 */
#include "app/shell/job_figures.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/tasks/job_context.h"
#include "engine/tasks/progress_record.h"

namespace sundrel {

namespace {

void AppendCounter(std::string& caption, const char* format, int value) {
  // A zero counter leaves out its whole piece, so a job with nothing queued shows no "Queued:"
  // text at all.
  if (value == 0)
    return;
  char piece[48];
  std::snprintf(piece, sizeof piece, format, value);
  caption += piece;
}

std::string Format(const char* format, double value) {
  char text[64];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Whole seconds of a non-negative double, saturated instead of overflowing.
std::int64_t WholeSeconds(double seconds) {
  // The negated comparison sends zero, negative values and NaN alike to 0.
  if (!(seconds > 0))
    return 0;
  // 9.2e18 sits just under 2^63, so anything this large saturates instead of overflowing the cast.
  if (seconds >= 9.2e18)
    return INT64_MAX;
  return static_cast<std::int64_t>(seconds);
}

}  // namespace

std::string JobCaption(JobMode jobMode, const JobCounters& counters) {
  std::string caption;
  AppendCounter(caption, jobMode == JobMode::kCut ? "Cutting: %d;   " : "Joining: %d;   ",
                counters.running);
  AppendCounter(caption, "Done: %d;   ", counters.done);
  AppendCounter(caption, "With warnings: %d;   ", counters.warned);
  AppendCounter(caption, "Error: %d;   ", counters.error);
  AppendCounter(caption, "Queued: %d;   ", counters.queued);
  return caption;
}

OverallFigures ComputeOverall(std::int64_t processedSamples, double processedSeconds,
                              std::uint64_t jobTotalSamples, std::int64_t elapsedMs,
                              const std::string& previousEta) {
  OverallFigures figures;
  // The extra half second keeps the divisor above zero at the start and rounds the shown seconds
  // to the nearest: 1499 ms gives 1.999, shown as 1 second, and 1500 ms gives 2.0.
  const double seconds = static_cast<double>(elapsedMs) / 1000.0 + 0.5;
  double percent = 0;
  if (jobTotalSamples > 0)
    percent = static_cast<double>(processedSamples) * 100.0 / static_cast<double>(jobTotalSamples);
  // Clamping also keeps a count of more processed samples than the total from showing over 100
  // percent.
  percent = std::clamp(percent, 0.0, 100.0);
  const double speed = seconds > 0 ? processedSeconds / seconds : 0.0;

  figures.percent = percent;
  figures.done = Format("%5.2lf%%", percent);
  figures.speed = Format(" %5.2fx", speed);
  figures.elapsed = FormatClock(WholeSeconds(seconds));
  // Example: 25 percent after 10 seconds leaves 75 x 10 / 25 = 30 seconds. At 0 percent the last
  // ETA stays, which avoids a division by zero.
  figures.eta =
      percent > 0 ? FormatClock(WholeSeconds((100.0 - percent) * seconds / percent)) : previousEta;
  return figures;
}

unsigned ComputeConcurrency(const CSettings& settings, JobMode jobMode, std::size_t taskCount,
                            unsigned logicalProcessors) {
  if (taskCount == 0)
    return 0;
  unsigned concurrency = 0;
  if (settings.concurrency > 0) {
    concurrency = static_cast<unsigned>(settings.concurrency);
  } else {
    // A negative value from a damaged settings file counts as automatic as well.
    concurrency = logicalProcessors ? logicalProcessors : std::thread::hardware_concurrency();
    concurrency = std::max(concurrency, 1u);
  }
  // A job of 3 tasks on 8 processors runs 3 at once.
  if (taskCount < concurrency)
    concurrency = static_cast<unsigned>(taskCount);
  // A Quick Mode join with "DisPara" on runs one task at a time, even when "Concurrent" asks for
  // more.
  if (jobMode == JobMode::kJoin && settings.joinMode == 0 && settings.oneQuickJoinAtATime)
    concurrency = 1;
  return concurrency;
}

}  // namespace sundrel
