// What the reporter writes while a job runs: a redrawn display on a terminal (never more
// than ten redraws a second), plain log lines otherwise, only warnings and errors when
// quiet, and JSON events on stdout when asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <string>

#include "cli/progress_reporter.h"
#include "tests/cli/cli_test_support.h"
#include "tests/shell/runner_test_support.h"

namespace sundrel::cli {
namespace {

// Holds what the reporter wrote to each stream, and the wall time of the run, which the
// redraw-rate test uses as its upper bound.
struct ReportedJob {
  std::string out;
  std::string err;
  std::int64_t elapsedMs = 0;
};

// Two held tasks, the second made to fail; both are let go after `holdMs` of redrawing.
ReportedJob RunReportedJob(ReporterOptions options, int holdMs) {
  test::CHeldBodies bodies;
  // Row 1 is the second task; the tests look for its failure as "Task 2" with the text "made to
  // fail".
  bodies.FailRow(1);
  std::ostringstream out;
  std::ostringstream err;
  CProgressReporter reporter(out, err, options);
  CJobRunner runner(test::HeldPlan(JobMode::kCut, 2, CSettings{}), &reporter, nullptr, nullptr,
                    test::QuickOptions(bodies));
  // Attached before Open, so the reporter sees the job from its first step; detached below before
  // the runner is cancelled.
  reporter.Attach(&runner);
  const auto start = std::chrono::steady_clock::now();
  const auto elapsed = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                 start)
        .count();
  };
  runner.Open();
  while (runner.phase() != JobPhase::kEnded && elapsed() < 20000) {
    // Both tasks stay held until `holdMs` has passed, so the reporter has that long to redraw a
    // job that is still running.
    if (elapsed() >= holdMs)
      bodies.ReleaseAll();
    runner.WaitAndProcess(std::chrono::milliseconds(5));
    reporter.Tick();
  }
  EXPECT_EQ(runner.phase(), JobPhase::kEnded);
  // Finish runs while the reporter is still attached, so its last output can still reflect the
  // ended job.
  reporter.Finish();
  reporter.Attach(nullptr);
  runner.Cancel(false);
  return {out.str(), err.str(), elapsed()};
}

// Counts overlapping matches, because the search restarts one byte after each hit; for example,
// Count("aaa", "aa") is 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

TEST(ProgressReporter, TerminalDisplayRedrawsAtMostTenTimesASecond) {
  ReporterOptions options;
  options.terminal = true;
  options.columns = 100;
  const ReportedJob job = RunReportedJob(options, 600);
  // Every redraw writes the overall line once.
  const std::size_t redraws = Count(job.err, "\x1b[2KDone: ");
  EXPECT_GE(redraws, 2u);
  EXPECT_LE(redraws, static_cast<std::size_t>(job.elapsedMs / 100) + 1) << job.elapsedMs << " ms";
  EXPECT_TRUE(test::Contains(job.err, "[----------")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Cutting   [---")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "piece 1  Section 1.mp3")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Done: "));
  EXPECT_TRUE(test::Contains(job.err, "Task 2: ")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "made to fail"));
  // The terminal display goes to stderr only; stdout stays empty unless JSON events are asked for.
  EXPECT_EQ(job.out, "");
}

TEST(ProgressReporter, WithoutATerminalOrWhenQuietOnlyLogLinesAreWritten) {
  ReporterOptions plain;
  ReportedJob job = RunReportedJob(plain, 200);
  // With no terminal, no escape sequence may appear, and every line written must be a "Task " log
  // line.
  EXPECT_EQ(job.err.find('\x1b'), std::string::npos) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Task 1: ")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Task 2: ")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "lossless mp3 cutting status: OK"));
  for (const std::string& line : test::Lines(job.err))
    EXPECT_TRUE(line.starts_with("Task ")) << line;

  // Quiet wins over a terminal: there are no escape codes and no OK status line, but the error
  // line of task 2 and its ERROR status are still written.
  ReporterOptions quiet;
  quiet.terminal = true;
  quiet.quiet = true;
  job = RunReportedJob(quiet, 200);
  EXPECT_EQ(job.err.find('\x1b'), std::string::npos) << job.err;
  EXPECT_FALSE(test::Contains(job.err, "status: OK")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Task 2: ")) << job.err;
  EXPECT_TRUE(test::Contains(job.err, "Task status: ERROR."));
}

TEST(ProgressReporter, JsonEventsGoToStdoutOneObjectALine) {
  ReporterOptions options;
  options.json = true;
  const ReportedJob job = RunReportedJob(options, 100);
  const std::vector<std::string> events = test::Lines(job.out);
  ASSERT_FALSE(events.empty());
  // Each line of stdout must be a single object that opens with its event name.
  for (const std::string& event : events) {
    EXPECT_TRUE(event.starts_with("{\"event\":\"")) << event;
    EXPECT_TRUE(event.ends_with("}")) << event;
  }
  for (const char* part :
       {"\"event\":\"row\",\"task\":2", "\"event\":\"caption\"", "\"event\":\"overall\"",
        "\"severity\":\"error\"", "\"source\":\"/music/source 0.mp3\""})
    EXPECT_TRUE(test::Contains(job.out, part)) << part;
}

}  // namespace
}  // namespace sundrel::cli
