/*
 * Tests the per-task log model: Reset builds one root per task, and AddLine appends to a root and
 * reports whether the line was accepted, whether the window should come up and whether the root
 * should expand. A throttle, held by pointer and possibly shared by several logs, only lets an
 * expansion through more than 2000 clock units after the last one. Each test sets the fake clock
 * before the AddLine calls it wants timed.
 */
#include "app/shell/log_model.h"

#include <gtest/gtest.h>

#include <atomic>

#include "engine/tasks/task_events.h"

namespace sundrel {
namespace {

// A process-wide atomic read by every model in these tests, so each test must set it itself rather
// than rely on a value left by another test.
std::atomic<std::int64_t> gNow{100000};
std::int64_t FakeClock() {
  return gNow.load();
}

// The throttle is declared before the log because the log keeps a pointer to it, so it is built
// first and destroyed last.
class LogModelTest : public ::testing::Test {
 protected:
  CLogExpansionThrottle throttle;
  CLogModel log{&FakeClock, &throttle};
};

TEST_F(LogModelTest, ResetMakesOneRootPerTaskBeforeAnyLine) {
  // Without roots the line has no task to go to and is dropped.
  log.AddLine(0, LogLevel::kError, "ignored: no roots yet");
  EXPECT_EQ(log.size(), 0u);
  log.Reset(3);
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log.roots()[0].title, "Task 1");
  EXPECT_EQ(log.roots()[1].title, "Task 2");
  EXPECT_EQ(log.roots()[2].title, "Task 3");
  for (const LogTaskRoot& root : log.roots()) {
    EXPECT_EQ(root.level, LogLevel::kSuccess);
    EXPECT_TRUE(root.lines.empty());
  }
  log.AddLine(1, LogLevel::kSuccess, "a line");
  // A second Reset rebuilds the roots, dropping lines added before it.
  log.Reset(1);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(log.roots()[0].lines.empty());
}

TEST_F(LogModelTest, RootShowsItsLatestLinesLevel) {
  log.Reset(2);
  const std::pair<int, LogLevel> lines[] = {
      {1, LogLevel::kError}, {1, LogLevel::kSuccess}, {0, LogLevel::kWarning}};
  for (const auto& [row, level] : lines)
    EXPECT_TRUE(log.AddLine(row, level, "text").accepted);
  EXPECT_EQ(log.roots()[1].level, LogLevel::kSuccess);  // OK after an earlier error
  EXPECT_EQ(log.roots()[0].level, LogLevel::kWarning);
  ASSERT_EQ(log.roots()[1].lines.size(), 2u);
  EXPECT_EQ(log.roots()[1].lines[0].level, LogLevel::kError);
  // A row outside the job changes nothing; an unknown level counts as an error.
  EXPECT_FALSE(log.AddLine(2, LogLevel::kSuccess, "outside").accepted);
  // Row 0 already holds the warning at index 0, so the next line lands at index 1.
  EXPECT_EQ(log.AddLine(0, static_cast<LogLevel>(7), "odd level").lineIndex, 1u);
  EXPECT_EQ(log.roots()[0].lines[1].level, LogLevel::kError);
}

// Times in ms: the first line at 100000 starts the throttle, so 102001 expands (2001 > 2000),
// 103500 and 104001 do not (1499 and 2000 after 102001), and 104002 does.
TEST_F(LogModelTest, WarningsBringTheWindowUpAndExpandAtMostEveryTwoSeconds) {
  log.Reset(3);
  struct Step {
    const char* what;
    std::int64_t at;
    std::size_t row;
    LogLevel level;
    bool bringUp;
    bool expand;
  };
  // Hidden, with no placement remembered: warnings expand but do not bring the window up.
  const Step hiddenSteps[] = {
      {"OK line leaves everything alone", 100000, 0, LogLevel::kSuccess, false, false},
      {"warning within 2 s of the first line only adds its line", 100010, 1, LogLevel::kWarning,
       false, false},
      {"warning more than 2 s after the first line expands", 102001, 1, LogLevel::kWarning, false,
       true},
      {"error within 2 s only adds its line", 103500, 2, LogLevel::kError, false, false},
      {"exactly 2 s later is still too soon", 104001, 2, LogLevel::kError, false, false},
      {"after more than 2 s it expands", 104002, 2, LogLevel::kError, false, true},
  };
  for (const Step& step : hiddenSteps) {
    gNow = step.at;
    const LogLineOutcome outcome = log.AddLine(step.row, step.level, "line");
    EXPECT_TRUE(outcome.accepted) << step.what;
    EXPECT_EQ(outcome.bringUp, step.bringUp) << step.what;
    EXPECT_EQ(outcome.expand, step.expand) << step.what;
  }
  EXPECT_FALSE(log.visible());
  EXPECT_FALSE(log.roots()[0].expanded);
  EXPECT_TRUE(log.roots()[1].expanded);
  EXPECT_TRUE(log.roots()[2].expanded);

  // The user shows and hides the window once: now its placement is remembered.
  EXPECT_TRUE(log.ToggleVisible());
  EXPECT_FALSE(log.ToggleVisible());
  EXPECT_TRUE(log.placementRemembered());
  gNow = 104100;
  EXPECT_FALSE(log.AddLine(0, LogLevel::kSuccess, "ok").bringUp);
  EXPECT_FALSE(log.visible());
  const LogLineOutcome warning = log.AddLine(0, LogLevel::kWarning, "warning");
  EXPECT_TRUE(warning.bringUp);
  EXPECT_FALSE(warning.expand);  // expanded 98 ms ago
  EXPECT_TRUE(log.visible());
  EXPECT_FALSE(log.AddLine(0, LogLevel::kWarning, "again").bringUp);  // already up

  log.Close();
  EXPECT_FALSE(log.visible());
  gNow = 110000;
  // 5998 ms after the last expansion at 104002, so it expands; row 0 now holds ok, ok, warning,
  // again and later, giving index 4.
  const LogLineOutcome later = log.AddLine(0, LogLevel::kError, "later");
  EXPECT_TRUE(later.bringUp);
  EXPECT_TRUE(later.expand);
  EXPECT_EQ(later.lineIndex, 4u);
}

TEST(LogExpansionThrottle, SharedAcrossLogs) {
  CLogExpansionThrottle throttle;
  gNow = 500000;
  CLogModel first(&FakeClock, &throttle);
  CLogModel second(&FakeClock, &throttle);
  first.Reset(1);
  second.Reset(1);
  // Both logs share one throttle, so this line sets the time that both of them measure against.
  EXPECT_FALSE(second.AddLine(0, LogLevel::kSuccess, "start").expand);  // starts the shared clock
  gNow = 502001;
  EXPECT_TRUE(first.AddLine(0, LogLevel::kError, "x").expand);
  // The first log expanded at this same instant, so the shared throttle holds the second one back.
  EXPECT_FALSE(second.AddLine(0, LogLevel::kError, "y").expand);
}

}  // namespace
}  // namespace sundrel
