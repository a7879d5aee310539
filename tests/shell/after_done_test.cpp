/*
 * Tests how the after-done step turns settings into calls on an IAfterDonePort. A recording port
 * writes each call as a line of text, so every case can compare the whole call sequence at once.
 * The cases cover the action code, the countdown, privilege, confirmation and cancellation, and
 * how a keep-awake request pairs with its release. They also cover how RunJob wraps a runner with
 * keep-awake, window hiding and the after-done action, and how the priority setting maps to a
 * thread priority.
 */
#include "app/shell/after_done.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/run_job.h"
#include "tests/shell/runner_test_support.h"

namespace sundrel {
namespace {

// Records every request, in order, as text.
class CRecordingPort : public IAfterDonePort {
 public:
  // Each flag that is set adds a word, so (true, false) records "awake system" and (false, true)
  // records "awake display".
  void RequestKeepAwake(bool system, bool display) override {
    calls.push_back(std::string("awake") + (system ? " system" : "") + (display ? " display" : ""));
  }
  void ReleaseKeepAwake() override { calls.push_back("release"); }
  void HideMainWindow() override { calls.push_back("hide"); }
  void ShowMainWindow() override { calls.push_back("show"); }
  void CloseMainWindow() override { calls.push_back("close"); }
  // Returns the preset privilege flag, so a case can make the power actions fail to become
  // available.
  bool EnablePowerActions() override {
    calls.push_back("privilege");
    return privilege;
  }
  bool ConfirmWithCountdown(const std::string& question) override {
    calls.push_back("ask " + question);
    return confirm;
  }
  void PerformAction(int action) override { calls.push_back("act " + std::to_string(action)); }

  // Both flags default to true, so a case only sets the one it wants to be refused.
  bool privilege = true;
  bool confirm = true;
  std::vector<std::string> calls;
};

using Calls = std::vector<std::string>;

// Per the table, actions 3 to 8 first ask for privilege and stop if it is refused. Lock (3) never
// asks, and a countdown asks before acting. Action 2 closes the window without privilege, actions
// 0, 1 and 9 do nothing, and a cancelled job does nothing after the release.
TEST(AfterDone, ActionFollowsActCountdownAndCancel) {
  struct Case {
    const char* what;
    int act;
    bool countdown;
    bool privilege;
    bool confirm;
    bool cancelled;
    // The loop prepends "release" to this list, so every case also checks that the release comes
    // first.
    Calls calls;  // after "release"
  };
  const Case cases[] = {
      {"shutdown after the countdown",
       8,
       true,
       true,
       true,
       false,
       {"privilege", "ask Shutdown the Computer, Continue?", "act 8"}},
      {"shutdown without asking", 8, false, true, true, false, {"privilege", "act 8"}},
      {"countdown cancelled",
       7,
       true,
       true,
       false,
       false,
       {"privilege", "ask Restart the Computer, Continue?"}},
      {"lock never asks", 3, true, true, false, false, {"privilege", "act 3"}},
      {"no privilege, nothing", 6, true, false, true, false, {"privilege"}},
      {"log off question",
       4,
       true,
       true,
       true,
       false,
       {"privilege", "ask Logoff Current User, Continue?", "act 4"}},
      {"suspend question",
       5,
       true,
       true,
       true,
       false,
       {"privilege", "ask Suspend the Computer, Continue?", "act 5"}},
      {"hibernate question",
       6,
       true,
       true,
       true,
       false,
       {"privilege", "ask Hibernate the Computer, Continue?", "act 6"}},
      {"terminate the application", 2, true, true, true, false, {"close"}},
      {"cancelled job: no restart", 7, false, true, true, true, {}},
      {"kill progress window only", 1, false, true, true, false, {}},
      {"do nothing", 0, false, true, true, false, {}},
      {"unknown action", 9, false, true, true, false, {}},
  };
  for (const Case& c : cases) {
    CSettings settings;
    // The action code is narrowed to the setting's 16-bit type; codes 0 to 9 fit.
    settings.afterDoneAction = static_cast<std::int16_t>(c.act);
    settings.countdownBeforeAction = c.countdown;
    CRecordingPort port;
    port.privilege = c.privilege;
    port.confirm = c.confirm;
    RunAfterDoneAction(c.cancelled, settings, port);
    // Every case expects a release even though nothing was requested, so the release follows the
    // default settings rather than an earlier request.
    Calls expected = {"release"};
    expected.insert(expected.end(), c.calls.begin(), c.calls.end());
    EXPECT_EQ(port.calls, expected) << c.what;
  }
}

// Each flag maps to its own word in a single request, and a release follows only when at least one
// flag was set.
TEST(AfterDone, KeepAwakeOnlyWhenAsked) {
  struct Case {
    bool disp, power;
    Calls request;
  };
  const Case cases[] = {
      {true, true, {"awake system display"}},
      {true, false, {"awake display"}},
      {false, true, {"awake system"}},
      {false, false, {}},
  };
  for (const Case& c : cases) {
    CSettings settings;
    settings.keepDisplayOn = c.disp;
    settings.keepSystemAwake = c.power;
    CRecordingPort port;
    RequestKeepAwake(settings, port);
    EXPECT_EQ(port.calls, c.request);
    // The log is cleared so that the next check sees only what the after-done step did.
    port.calls.clear();
    // The job is passed as cancelled, so no action follows whatever release there is.
    RunAfterDoneAction(true, settings, port);
    EXPECT_EQ(port.calls, c.request.empty() ? Calls{} : Calls{"release"});
  }
  // Lock has no question, which matches the "lock never asks" case above.
  EXPECT_EQ(AfterDoneQuestion(kActLock), nullptr);
}

// Builds a two-task cut plan from the test support's held bodies.
CJobPlan ReleasedPlan(const CSettings& settings) {
  return test::HeldPlan(JobMode::kCut, 2, settings);
}

// With only keepSystemAwake set, the job is bracketed by "awake system" and hide, then show and
// release. The action follows only if the job was not cancelled. Action 0 still reports the job as
// cancelled.
TEST(RunJob, WrapsTheRunnerInKeepAwakeHidingAndTheAfterDoneAction) {
  struct Case {
    const char* what;
    int act;
    bool cancel;
    Calls calls;
    bool cancelled;
  };
  const Case cases[] = {
      {"closes by itself, then shuts down",
       8,
       false,
       {"awake system", "hide", "show", "release", "privilege",
        "ask Shutdown the Computer, Continue?", "act 8"},
       false},
      {"Act 0 ends with Finish: nothing after",
       0,
       false,
       {"awake system", "hide", "show", "release"},
       true},
      {"cancelled: no shutdown", 8, true, {"awake system", "hide", "show", "release"}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CSettings settings;
    settings.afterDoneAction = static_cast<std::int16_t>(c.act);
    settings.countdownBeforeAction = true;
    settings.hideWindowDuringJob = true;
    settings.keepDisplayOn = false;
    settings.keepSystemAwake = true;
    test::CHeldBodies bodies;
    // Released bodies finish on their own. In the cancel case they stay held, so both tasks are
    // still running when the cancel is seen.
    if (!c.cancel)
      bodies.ReleaseAll();
    CRecordingPort port;
    RunJobPorts ports;
    ports.afterDone = &port;
    // The cancel is reported only once both tasks run, so both still end and count as done or
    // error.
    ports.cancelRequested = [&] { return c.cancel && bodies.Running() == 2; };
    const RunJobResult result = RunJob(ReleasedPlan(settings), ports, test::QuickOptions(bodies));
    EXPECT_TRUE(result.ran);
    EXPECT_EQ(result.cancelled, c.cancelled);
    EXPECT_EQ(result.counters.done + result.counters.error, 2);
    EXPECT_EQ(port.calls, c.calls);
  }
  // An empty plan runs nothing and asks for nothing.
  CRecordingPort port;
  RunJobPorts ports;
  ports.afterDone = &port;
  // An empty plan does not run and makes no request: no keep-awake, no hide, no release.
  EXPECT_FALSE(RunJob(CJobPlan{}, ports).ran);
  EXPECT_TRUE(port.calls.empty());
}

// Settings 0 to 5 map to -15, -2, -1, 0, 1 and 2; the out-of-range values 6 and -1 give 0.
TEST(JobRunner, ThreadPriorityComesFromPri) {
  const std::pair<int, int> cases[] = {{0, -15}, {1, -2}, {2, -1}, {3, 0},
                                       {4, 1},   {5, 2},  {6, 0},  {-1, 0}};
  for (const auto& [pri, priority] : cases) {
    CSettings settings;
    settings.threadPriority = static_cast<std::int16_t>(pri);
    test::CHeldBodies bodies;
    JobRunnerOptions options = test::QuickOptions(bodies);
    // A one-minute start delay means the check reads the priority that Open set, before any task
    // would start.
    options.startDelayMs = 60000;
    CJobRunner runner(test::HeldPlan(JobMode::kCut, 1, settings), nullptr, nullptr, nullptr,
                      options);
    runner.Open();
    EXPECT_EQ(runner.threadPriority(), priority) << pri;
  }
}

}  // namespace
}  // namespace sundrel
