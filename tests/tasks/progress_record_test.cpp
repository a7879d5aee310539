/*
 * Checks the progress record's text rules with a table of cases, then a task reporting on the
 * job's clock. FormatProgressRecord turns counts, audio seconds, elapsed milliseconds, a counter
 * and a done flag into one to four strings. A task's ReportProgress feeds it its own counters and
 * the time since startTick on the injected clock, and sends the result to the job's event sink.
 * SamplesToSeconds converts samples to seconds from the output rate and channel count.
 */
#include "engine/tasks/progress_record.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "engine/tasks/conversion_task.h"
#include "tests/support/recording_sink.h"

namespace sundrel {
namespace {

using Record = std::vector<std::string>;

struct RecordCase {
  const char* name;
  std::int64_t processed, total;
  double seconds;
  std::int64_t elapsedMs;
  int counter;
  bool done;
  Record expected;
};

// Worked example, "running, even counter": 250 of 1000 gives 25.00%. 20 s of audio in 10 s gives
// 2.00x. The remaining time is 10 s × 750 / 250 = 30 s. For "hours beyond 99", 3723.5 s × 99 =
// 368626.5 s, which is 102:23:46, so the hours field widens past two digits.
const RecordCase kRecordCases[] = {
    {"first 100 ms carry only the percent", 10, 1000, 0.1, 100, 0, false, {" 1.00%"}},
    {"done within 100 ms", 10, 1000, 0.1, 50, 0, true, {"100.00%"}},
    {"done", 900, 1000, 40, 10000, 0, true, {"100.00%", "  4.00x", "00:00:10", "00:00:00"}},
    {"running, even counter",
     250,
     1000,
     20,
     10000,
     0,
     false,
     {"25.00%", "  2.00x", "00:00:10", "00:00:30"}},
    {"odd counter: percent only", 250, 1000, 20, 10000, 1, false, {"25.00%"}},
    {"nothing yet: three strings", 0, 1000, 0, 5000, 2, false, {" 0.00%", "  0.00x", "00:00:05"}},
    {"no total", 50, 0, 1.236, 1000, 0, false, {" 0.00%", "  1.24x", "00:00:01"}},
    {"estimates that overshoot stop at 100",
     1200,
     1000,
     5,
     2000,
     0,
     false,
     {"100.00%", "  2.50x", "00:00:02", "00:00:00"}},
    {"hours beyond 99",
     1,
     100,
     3723.5,
     3723500,
     0,
     false,
     {" 1.00%", "  1.00x", "01:02:03", "102:23:46"}},
};

TEST(ProgressRecord, FollowsTheRecordRules) {
  for (const auto& c : kRecordCases) {
    EXPECT_EQ(FormatProgressRecord(c.processed, c.total, c.seconds, c.elapsedMs, c.counter, c.done),
              c.expected)
        << c.name;
  }
  EXPECT_EQ(FormatClock(-5), "00:00:00");
  EXPECT_EQ(FormatClock(359999), "99:59:59");
}

// An atomic stands in for the job clock, so the test controls elapsed time exactly through
// job.clock.
std::atomic<std::int64_t> gFakeNow{0};
std::int64_t FakeClock() {
  return gFakeNow.load();
}

TEST(ProgressRecord, TaskReportsItsCountersOnTheJobClock) {
  test::RecordingSink sink;
  CJobContext job;
  job.events = &sink;
  job.clock = &FakeClock;
  CConversionTask task;
  task.job = &job;
  task.taskIndex = 7;
  task.totalSamples = 88200 * 10;
  task.outputChannels = 2;
  task.outputSampleRate = 44100;
  gFakeNow = 1000000;
  task.startTick = gFakeNow.load();

  // 88200 × 5 samples is 5 s at 44100 Hz with 2 channels. After 2500 ms that gives 2.00x, and 2.5
  // s remain, shown as 00:00:02.
  task.AddProcessed(88200 * 5, task.SamplesToSeconds(88200 * 5));
  gFakeNow += 2500;
  task.ReportProgress(0, false);
  task.ReportProgress(1, false);

  const auto progress = sink.Of(test::RecordingSink::Kind::kProgress);
  ASSERT_EQ(progress.size(), 2u);
  EXPECT_EQ(progress[0].taskIndex, 7);
  EXPECT_EQ(progress[0].texts, (Record{"50.00%", "  2.00x", "00:00:02", "00:00:02"}));
  EXPECT_EQ(progress[1].texts, (Record{"50.00%"}));
  const auto totals = job.ReadTotals();
  EXPECT_EQ(totals.processedSamples, 88200 * 5);
  EXPECT_DOUBLE_EQ(totals.processedSeconds, 5.0);
}

// A default task has no output rate or channels, and the conversion returns 0 instead of dividing
// by zero. Then 33075 / (1 × 22050) = 1.5 s.
TEST(ProgressRecord, SamplesToSecondsGuardsAMissingFormat) {
  CConversionTask task;
  EXPECT_EQ(task.SamplesToSeconds(88200), 0.0);
  task.outputChannels = 1;
  task.outputSampleRate = 22050;
  EXPECT_DOUBLE_EQ(task.SamplesToSeconds(33075), 1.5);
}

}  // namespace
}  // namespace sundrel
