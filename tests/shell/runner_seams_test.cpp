// The seams a window plugs into: the wake callback, the public deadline, the cancel
// question answered while the event loop ran on, and the job session around a job.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "app/shell/job_runner.h"
#include "app/shell/job_session.h"
#include "app/shell/report_queue.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

using test::CHeldBodies;
using test::HeldPlan;
using test::Pump;
using test::QuickOptions;

// A prompts port whose question box lets the event loop run before the answer comes, as a
// modal box does in a window.
class CEventLoopPrompts : public test::CScriptedPrompts {
 public:
  using test::CScriptedPrompts::AskYesNo;
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override {
    if (whileOpen)
      whileOpen();
    return test::CScriptedPrompts::AskYesNo(text, caption, icon);
  }
  std::function<void()> whileOpen;
};

TEST(JobRunnerCancel, AYesAfterTheJobEndedWhileTheQuestionWasOpenChangesNothing) {
  struct Case {
    const char* what;
    int act;
    JobPhase phaseWhenAnswered;
    bool returns;
  };
  const Case cases[] = {
      // The job ended and waits for "Finish": it stays a finished job.
      {"Act 0", 0, JobPhase::kEnded, false},
      // The job ended and closed by itself, releasing its tasks, before the answer.
      {"Act 1", 1, JobPhase::kClosed, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CHeldBodies bodies;
    CSettings settings;
    settings.afterDoneAction = static_cast<std::int16_t>(c.act);
    CEventLoopPrompts prompts;
    prompts.yesNoAnswers = {true};
    test::CRecordingView view;
    CJobRunner runner(HeldPlan(JobMode::kCut, 2, settings), &view, nullptr, &prompts,
                      QuickOptions(bodies));
    prompts.whileOpen = [&] {
      bodies.ReleaseAll();
      ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == c.phaseWhenAnswered; }));
    };
    runner.Open();
    ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 2; }));

    EXPECT_EQ(runner.Cancel(), c.returns);
    ASSERT_EQ(prompts.questions.size(), 1u);
    EXPECT_EQ(runner.phase(), c.phaseWhenAnswered);
    EXPECT_FALSE(runner.cancelled());
    EXPECT_FALSE(runner.paused());
    EXPECT_EQ(runner.counters().done, 2);
    EXPECT_EQ(runner.counters().error, 0);
    EXPECT_EQ(view.ended, 1);
    EXPECT_NE(runner.caption(), c.act == 0 ? "Aborting, Please Wait a Moment..." : "");
    if (c.act == 0) {
      EXPECT_EQ(runner.caption(), "Finished Cutting");
      EXPECT_TRUE(view.closed.empty());
      EXPECT_TRUE(runner.Cancel());  // "Finish"
    }
    EXPECT_EQ(view.closed, (std::vector<bool>{c.act == 0}));
  }
}

TEST(JobRunnerWake, ATasksEndWakesTheConsumerAndOtherReportsWaitForItsTick) {
  CHeldBodies bodies;
  CSettings settings;
  CJobRunner runner(HeldPlan(JobMode::kCut, 2, settings), nullptr, nullptr, nullptr,
                    QuickOptions(bodies));
  std::atomic<int> wakes{0};
  std::atomic<int> foreignWakes{0};
  const std::thread::id consumer = std::this_thread::get_id();
  runner.SetWake([&] {
    ++wakes;
    if (std::this_thread::get_id() != consumer)
      ++foreignWakes;
  });
  runner.Open();
  // Each task posts its status cell from its own thread and then waits: the cells are shown
  // at the consumer's tick, which stays within the watch interval while the tasks run.
  EXPECT_TRUE(Pump(runner, [&] {
    return runner.rows()[0].status == kStatusCutting && runner.rows()[1].status == kStatusCutting;
  }));
  EXPECT_EQ(wakes.load(), 0);
  const auto tick = runner.TimeToNextDeadline();
  ASSERT_TRUE(tick.has_value());
  EXPECT_LE(tick->count(), 5);
  bodies.ReleaseAll();
  // The finished reports wake the consumer from the task threads.
  EXPECT_TRUE(
      Pump(runner, [&] { return runner.phase() == JobPhase::kEnded && foreignWakes.load() >= 1; }));
  runner.Cancel(false);
}

TEST(ReportQueue, OnlyATasksEndWakesAndOnceUntilTheReportsAreTaken) {
  CReportQueue queue;
  int wakes = 0;
  queue.SetWake([&] { ++wakes; });
  queue.WakeIfPending();
  EXPECT_EQ(wakes, 0);
  queue.PostCell(0, kCellStatus, "a");
  queue.PostLog(0, LogLevel::kSuccess, "b");
  queue.PostProgress(1, {.texts = {"c"}});
  EXPECT_EQ(wakes, 0);  // shown at the consumer's next tick
  queue.PostFinished(nullptr);
  queue.PostFinished(nullptr);
  EXPECT_EQ(wakes, 1);  // the consumer takes everything at once
  // A consumer that returned without taking them asks for another wake.
  queue.WakeIfPending();
  EXPECT_EQ(wakes, 2);
  const std::deque<TaskReport> taken = queue.TakeAll();
  ASSERT_EQ(taken.size(), 5u);
  EXPECT_EQ(taken[0].kind, ReportKind::kCell);
  EXPECT_EQ(taken[2].kind, ReportKind::kProgress);
  EXPECT_EQ(taken[4].kind, ReportKind::kFinished);
  queue.WakeIfPending();
  EXPECT_EQ(wakes, 2);
  queue.PostLog(0, LogLevel::kSuccess, "d");
  queue.PostFinished(nullptr);
  EXPECT_EQ(wakes, 3);
}

std::atomic<std::int64_t> gTicks{0};
std::int64_t TestClock() {
  return gTicks.load();
}

TEST(JobRunnerDeadline, NextDeadlineNamesTheStartTimerAndTheClosing) {
  CHeldBodies bodies;
  bodies.ReleaseAll();
  CSettings settings;
  settings.afterDoneAction = 1;
  JobRunnerOptions options = QuickOptions(bodies);
  options.startDelayMs = 2000;
  options.closeDelayMs = 2000;
  options.clock = &TestClock;
  gTicks = 1000;
  CJobRunner runner(HeldPlan(JobMode::kCut, 1, settings), nullptr, nullptr, nullptr, options);
  EXPECT_EQ(runner.NextDeadline(), std::nullopt);  // not open: nothing to wait for
  runner.Open();
  EXPECT_EQ(runner.NextDeadline(), 3000);
  EXPECT_EQ(runner.TimeToNextDeadline(), std::chrono::milliseconds(2000));
  gTicks = 2999;
  runner.ProcessEvents();
  EXPECT_EQ(runner.phase(), JobPhase::kOpening);
  gTicks = 3000;
  runner.ProcessEvents();
  EXPECT_EQ(runner.phase(), JobPhase::kRunning);

  // The task's threads are watched: the runner wants to look again soon.
  ASSERT_TRUE(runner.NextDeadline().has_value());
  // The real time goes on while the clock stands: tasks end, the closing is 2 s away.
  ASSERT_TRUE(Pump(runner, [&] {
    if (runner.phase() == JobPhase::kClosing)
      return true;
    gTicks += 1;  // the watch over the threads comes due
    return false;
  }));
  const std::int64_t closingFrom = gTicks.load();
  Pump(
      runner, [&] { return runner.NextDeadline() == closingFrom + 2000; }, std::chrono::seconds(5));
  EXPECT_EQ(runner.NextDeadline(), closingFrom + 2000);
  EXPECT_EQ(runner.phase(), JobPhase::kClosing);
  gTicks = closingFrom + 2000;
  ASSERT_TRUE(Pump(runner, [&] { return runner.Closed(); }));
  EXPECT_FALSE(runner.cancelled());
  EXPECT_EQ(runner.NextDeadline(), std::nullopt);
}

class CSessionPort : public IAfterDonePort {
 public:
  void RequestKeepAwake(bool, bool) override { calls.push_back("awake"); }
  void ReleaseKeepAwake() override { calls.push_back("release"); }
  void HideMainWindow() override { calls.push_back("hide"); }
  void ShowMainWindow() override { calls.push_back("show"); }
  void CloseMainWindow() override { calls.push_back("close"); }
  std::vector<std::string> calls;
};

TEST(JobSession, BeginAndEndWrapTheJobOnceOnEveryPath) {
  struct Case {
    const char* what;
    bool end;  // End called; otherwise the session is destroyed while begun
    bool cancelled;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"ended by itself", true, false, {"awake", "hide", "show", "release", "close"}},
      {"cancelled", true, true, {"awake", "hide", "show", "release"}},
      {"left without End", false, false, {"awake", "hide", "show", "release"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSettings settings;
    settings.keepSystemAwake = true;
    settings.hideWindowDuringJob = true;
    settings.afterDoneAction = kActTerminateApplication;
    CSessionPort port;
    {
      CJobSession session(std::make_shared<const CSettings>(settings), &port);
      session.Begin();
      session.Begin();
      if (c.end) {
        session.End(c.cancelled);
        session.End(false);
      }
    }
    EXPECT_EQ(port.calls, c.calls);
  }
  // A session never begun asks for nothing; one without a port asks nobody.
  CSessionPort port;
  { CJobSession session(nullptr, &port); }
  EXPECT_TRUE(port.calls.empty());
  CJobSession portless(nullptr, nullptr);
  portless.Begin();
  portless.End(false);
  JobRunnerOptions options;
  CJobSession session(nullptr, &port);
  session.PrepareRunner(options);
  EXPECT_EQ(options.afterDone, &port);
}

}  // namespace
}  // namespace sundrel
