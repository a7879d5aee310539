/*
 * Tests the job runner: how many tasks it runs at once, the order it starts them in, pause,
 * cancel, what happens at the end of a job, and how task reports fill the rows, the log and the
 * Overall figures. Each test builds a plan with HeldPlan and gives the runner task bodies through
 * JobRunnerOptions, usually CHeldBodies, which hold each task until the test releases or fails it.
 * The test thread then drives the runner with Pump, which waits for a condition, or PumpFor, which
 * waits for a span of time. Fake views, prompts, signals and sounds record what the runner asked
 * of them. The last tests check the pure helpers that format the caption, the Overall figures, the
 * bar position and the first cut destination.
 */
#include "app/shell/job_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/tasks/progress_record.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

using namespace std::chrono_literals;
using test::CHeldBodies;
using test::HeldPlan;
using test::Pump;
using test::PumpFor;
using test::QuickOptions;

// Opens the file in binary mode so the \r\n line ends of a playlist reach the comparison
// unchanged.
std::string ReadText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Counts the log lines under one row's root that match the pattern through test::IsLogLine.
// roots().at throws for a row outside the log instead of reading past it.
int CountLines(const CLogModel& log, std::size_t row, const std::string& pattern) {
  int count = 0;
  for (const LogLineItem& line : log.roots().at(row).lines)
    count += test::IsLogLine(line.text, pattern) ? 1 : 0;
  return count;
}

// ---- concurrency ----

TEST(JobRunnerConcurrency, FollowsConcurrentProcessorsAndQuickJoinRule) {
  // joiMode goes into settings.joinMode, where the case names show that 0 is the quick join and 1
  // the standard join. disPara goes into oneQuickJoinAtATime.
  struct Case {
    const char* name;
    int concurrent;
    JobMode jobMode;
    int joiMode;
    bool disPara;
    std::size_t tasks;
    unsigned processors;
    unsigned expected;
  };
  // Worked cases: concurrency 0 on 8 processors gives 8, and 6 with a single task gives 1. A quick
  // join with disPara runs one at a time whatever the setting. A setting of -5 is treated as 0, so
  // 2 processors give 2.
  const Case cases[] = {
      {"automatic uses every processor", 0, JobMode::kCut, 1, true, 20, 8, 8},
      {"automatic has no upper bound", 0, JobMode::kCut, 1, true, 40, 32, 32},
      {"never more than tasks", 6, JobMode::kCut, 1, true, 1, 8, 1},
      {"setting wins over processors", 3, JobMode::kCut, 1, true, 20, 8, 3},
      {"quick join with DisPara runs one", 4, JobMode::kJoin, 0, true, 10, 8, 1},
      {"quick join without DisPara", 4, JobMode::kJoin, 0, false, 10, 8, 4},
      {"standard join ignores DisPara", 4, JobMode::kJoin, 1, true, 10, 8, 4},
      {"quick mode only matters for joins", 4, JobMode::kCut, 0, true, 10, 8, 4},
      {"damaged negative setting is automatic", -5, JobMode::kCut, 1, true, 10, 2, 2},
      {"no task, nothing runs", 0, JobMode::kCut, 1, true, 0, 8, 0},
  };
  // The int fields are narrowed to the settings' int16 fields, and each failure names its case.
  for (const Case& c : cases) {
    CSettings settings;
    settings.concurrency = static_cast<std::int16_t>(c.concurrent);
    settings.joinMode = static_cast<std::int16_t>(c.joiMode);
    settings.oneQuickJoinAtATime = c.disPara;
    EXPECT_EQ(ComputeConcurrency(settings, c.jobMode, c.tasks, c.processors), c.expected) << c.name;
  }
}

// Records the order in which the runner starts rows (task threads may begin their bodies
// in another order).
class CStartOrderView : public IJobView {
 public:
  // Set after the runner is built, because the runner needs the view first. It must be set before
  // Open, since OnRowChanged dereferences it.
  const CJobRunner* runner = nullptr;
  // Holds each row once, the first time it shows as running. Rows change many times while running,
  // so repeated changes are skipped.
  std::vector<std::size_t> started;
  void OnRowChanged(std::size_t row) override {
    if (runner->rows()[row].icon == RowIcon::kRunning &&
        std::find(started.begin(), started.end(), row) == started.end())
      started.push_back(row);
  }
};

// Six cut tasks with concurrency 2.
TEST(JobRunner, StartsInRowOrderAndOneQueuedTaskPerFinishedOne) {
  CHeldBodies bodies;
  CSettings settings;
  settings.concurrency = 2;
  CStartOrderView view;
  CJobRunner runner(HeldPlan(JobMode::kCut, 6, settings), &view, nullptr, nullptr,
                    QuickOptions(bodies));
  view.runner = &runner;
  // Before anything starts, every row is queued at zero time and the caption counts only queued
  // rows.
  runner.Open();
  EXPECT_EQ(runner.caption(), "Queued: 6;   ");
  for (const JobRow& row : runner.rows()) {
    EXPECT_EQ(row.status, "  Queued");
    EXPECT_EQ(row.elapsed, "00:00:00");
  }
  // Before a task reports, a cut row's destination shows the first section name built as in
  // InitialCutDestination.
  EXPECT_EQ(runner.rows()[1].destination, "/out/piece 1  Section 1.mp3");

  // Waits for two bodies to run, then pumps 50 ms more. A third start would show within that time,
  // so the next checks prove the limit held.
  ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 2; }));
  PumpFor(runner, 50ms);
  EXPECT_EQ(view.started, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(bodies.StartOrder().size(), 2u);
  EXPECT_EQ(runner.caption(), "Cutting: 2;   Queued: 4;   ");

  // The second task ends first: exactly one queued task, the next in row order, starts.
  bodies.Release(1);
  // Releasing row 1 frees one slot, and the wait is for exactly one more start.
  ASSERT_TRUE(Pump(runner, [&] { return bodies.StartOrder().size() == 3; }));
  PumpFor(runner, 50ms);
  EXPECT_EQ(view.started, (std::vector<std::size_t>{0, 1, 2}));
  EXPECT_EQ(bodies.StartOrder().size(), 3u);
  // The caption lists running, then done, then queued, skipping counters at zero.
  EXPECT_EQ(runner.caption(), "Cutting: 2;   Done: 1;   Queued: 3;   ");
  EXPECT_EQ(runner.rows()[1].status, "  Done");
  EXPECT_EQ(runner.rows()[1].icon, RowIcon::kDone);
  EXPECT_EQ(runner.rows()[1].barColour, kBarDoneColour);

  bodies.ReleaseAll();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
  EXPECT_EQ(view.started, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(bodies.StartOrder().size(), 6u);
  // MaxRunning covers the whole job, so it shows the limit of 2 was never passed, even during the
  // handovers.
  EXPECT_EQ(bodies.MaxRunning(), 2);
  // With no error and no warning, the caption becomes the finish text and the taskbar reaches 100.
  EXPECT_EQ(runner.caption(), "Finished Cutting");
  EXPECT_EQ(runner.taskbarValue(), 100);
}

// Twenty join tasks with automatic concurrency. The 8 given to QuickOptions is used as the
// processor count, as the check of concurrency() shows.
TEST(JobRunner, TwentyTasksOnEightProcessorsRunEightAtOnceAndAddUp) {
  CHeldBodies bodies;
  CSettings settings;
  settings.concurrency = 0;
  CJobRunner runner(HeldPlan(JobMode::kJoin, 20, settings), nullptr, nullptr, nullptr,
                    QuickOptions(bodies, 8));
  runner.Open();
  EXPECT_EQ(runner.concurrency(), 8u);
  ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 8; }));
  PumpFor(runner, 50ms);
  EXPECT_EQ(bodies.StartOrder().size(), 8u);
  // Snapshot while the first eight are held: 8 running and 12 queued add up to the 20 tasks.
  const JobCounters running = runner.counters();
  EXPECT_EQ(running.running, 8);
  EXPECT_EQ(running.queued, 12);
  EXPECT_EQ(runner.caption(), "Joining: 8;   Queued: 12;   ");

  // Row 13 is marked to fail when it is released. The other 19 end done.
  bodies.FailRow(13);
  bodies.ReleaseAll();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
  const JobCounters end = runner.counters();
  EXPECT_EQ(end.done, 19);
  EXPECT_EQ(end.error, 1);
  EXPECT_EQ(end.running, 0);
  EXPECT_EQ(end.queued, 0);
  EXPECT_EQ(bodies.MaxRunning(), 8);
  // A job with an error keeps its counters in the caption.
  EXPECT_EQ(runner.caption(), "Done: 19;   Error: 1;   ");
  EXPECT_EQ(runner.taskbarState(), TaskbarState::kError);
  EXPECT_EQ(runner.rows()[13].status, "  Error");
  EXPECT_EQ(runner.rows()[13].barColour, kBarErrorColour);
  // The job total is the sum of the task totals: 20 tasks of kSamplesPerTask each.
  EXPECT_EQ(runner.jobTotalSamples(), 20u * CHeldBodies::kSamplesPerTask);
  // The failed task reported no progress: Overall adds up what the rows show, 19 of 20.
  EXPECT_EQ(runner.rows()[13].progress, "");
  // Worked: 19 rows at 100 % and one at 0 % of equal totals give 19/20 = 95.00 %. The ETA shows
  // zero because nothing is left to run.
  EXPECT_EQ(runner.overall().done, "95.00%");
  EXPECT_EQ(runner.overall().eta, "00:00:00");
  // Every row got its closing progress record from its task.
  EXPECT_EQ(runner.rows()[0].progress, "100.00%");
  EXPECT_EQ(runner.rows()[0].barPosition, kRowBarMax);
}

// The clock lambda has no captures, so the time it reads lives in a static atomic. Worked: opened
// at 5000 with a 2000 ms delay, tasks may start at 7000. At 6999 the runner is still opening and
// no body has started.
TEST(JobRunner, StartDelayHoldsTheFirstTasks) {
  static std::atomic<std::int64_t> now;
  now = 5000;
  CHeldBodies bodies;
  JobRunnerOptions options = QuickOptions(bodies);
  options.startDelayMs = 2000;
  options.clock = [] { return now.load(); };
  CJobRunner runner(HeldPlan(JobMode::kCut, 2, CSettings{}), nullptr, nullptr, nullptr, options);
  runner.Open();
  PumpFor(runner, 30ms);
  now = 6999;
  PumpFor(runner, 30ms);
  EXPECT_EQ(runner.phase(), JobPhase::kOpening);
  EXPECT_TRUE(bodies.StartOrder().empty());
  now = 7000;
  ASSERT_TRUE(Pump(runner, [&] { return bodies.StartOrder().size() == 2; }));
  // The pause button is enabled once the tasks have started, unlike during opening.
  EXPECT_TRUE(runner.pauseButton().enabled);
  bodies.ReleaseAll();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
}

// ---- cancel ----

TEST(JobRunner, CancelAsksThenFailsRunningTasksAndJoinsThemBeforeRelease) {
  // Cancel test: two joins with concurrency 2 on a plan of four rows.
  CHeldBodies bodies;
  CSettings settings;
  settings.concurrency = 2;
  test::CScriptedPrompts prompts;
  // Answers are taken from the front: the first Cancel gets No, and a later one gets Yes.
  prompts.yesNoAnswers = {false, true};
  test::CRecordingView view;
  CJobRunner runner(HeldPlan(JobMode::kJoin, 4, settings, true), &view, nullptr, &prompts,
                    QuickOptions(bodies));
  runner.Open();
  ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 2; }));

  // No: the job runs on, not paused.
  EXPECT_FALSE(runner.Cancel());
  ASSERT_EQ(prompts.questions.size(), 1u);
  EXPECT_EQ(prompts.questions[0].text, "Do You Want to Cancel?");
  EXPECT_FALSE(runner.paused());
  EXPECT_EQ(runner.phase(), JobPhase::kRunning);

  // A user's own pause survives a No.
  runner.TogglePause();
  EXPECT_TRUE(runner.paused());
  // push_front puts another No ahead of the waiting Yes, so this Cancel is refused and the Yes
  // stays for the final Cancel.
  prompts.yesNoAnswers.push_front(false);
  EXPECT_FALSE(runner.Cancel());
  EXPECT_TRUE(runner.paused());
  runner.TogglePause();

  // Yes: running tasks fail, the runner waits for their threads, then releases everything.
  EXPECT_TRUE(runner.Cancel());
  // While aborting, the caption, the indeterminate taskbar and the disabled buttons show that no
  // further input is taken.
  EXPECT_EQ(runner.caption(), "Aborting, Please Wait a Moment...");
  EXPECT_EQ(runner.taskbarState(), TaskbarState::kIndeterminate);
  EXPECT_FALSE(runner.pauseButton().enabled);
  EXPECT_FALSE(runner.cancelButton().enabled);
  // The runner is only closed after the running tasks' threads have ended.
  ASSERT_TRUE(Pump(runner, [&] { return runner.Closed(); }));
  EXPECT_TRUE(runner.cancelled());
  // One close is reported, marked cancelled, and no job end is reported.
  EXPECT_EQ(view.closed, (std::vector<bool>{true}));
  EXPECT_EQ(view.ended, 0);
  // Both held bodies saw the cancel. Only two ever started, so the queued rows never ran.
  EXPECT_EQ(bodies.CancelledBodies(), 2);
  EXPECT_EQ(bodies.StartOrder().size(), 2u);
  // No task object is left for any row once the runner has closed.
  for (std::size_t row = 0; row < 4; ++row)
    EXPECT_EQ(runner.task(row), nullptr) << row;
  // Each started task ended exactly once, failed; the queued ones never ran.
  const JobCounters counters = runner.counters();
  EXPECT_EQ(counters.error, 2);
  EXPECT_EQ(counters.done, 0);
  EXPECT_EQ(counters.running, 0);
  EXPECT_EQ(counters.queued, 2);
  // Each started row logs exactly one ERROR status line, so the cancel did not end a task twice.
  for (std::size_t row = 0; row < 2; ++row) {
    EXPECT_EQ(CountLines(runner.log(), row, " Task status: ERROR\\."), 1) << row;
    EXPECT_EQ(runner.rows()[row].status, "  Error");
  }
  // The queued row 2 never ran, so its log is empty and its status stays Queued.
  EXPECT_TRUE(runner.log().roots()[2].lines.empty());
  EXPECT_EQ(runner.rows()[2].status, "  Queued");
  // The aborting caption stays until the window is gone.
  EXPECT_EQ(runner.caption(), "Aborting, Please Wait a Moment...");
}

// First block: the 60 s start delay keeps the runner opening, and Cancel closes it at once before
// any body starts.
TEST(JobRunner, CancelBeforeTheStartAndFinishAfterTheEndCloseAtOnce) {
  CHeldBodies bodies;
  {
    JobRunnerOptions options = QuickOptions(bodies);
    options.startDelayMs = 60000;
    CJobRunner runner(HeldPlan(JobMode::kCut, 3, CSettings{}), nullptr, nullptr, nullptr, options);
    runner.Open();
    EXPECT_TRUE(runner.Cancel());
    EXPECT_TRUE(runner.Closed());
    EXPECT_TRUE(runner.cancelled());
    EXPECT_TRUE(bodies.StartOrder().empty());
  }
  {
    // Second block: the bodies are released before the runner exists, so its single task ends at
    // once and RunUntilEnded returns kEnded.
    CHeldBodies held;
    held.ReleaseAll();
    CJobRunner runner(HeldPlan(JobMode::kCut, 1, CSettings{}), nullptr, nullptr, nullptr,
                      QuickOptions(held));
    EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
    // After the end, the cancel button reads Finish, and pressing it closes the window.
    EXPECT_EQ(runner.cancelButton().text, "Finish");
    EXPECT_TRUE(runner.Cancel());
    EXPECT_TRUE(runner.Closed());
    // "Finish" counts as cancelled: no after-done action follows it.
    EXPECT_TRUE(runner.cancelled());
  }
}

// The runner is destroyed in the inner scope while its three held bodies run.
TEST(JobRunner, DestroyedWhileTasksRunStopsAndJoinsThem) {
  CHeldBodies bodies;
  {
    CJobRunner runner(HeldPlan(JobMode::kJoin, 3, CSettings{}, true), nullptr, nullptr, nullptr,
                      QuickOptions(bodies));
    runner.Open();
    ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 3; }));
  }
  // The destructor cancelled all three bodies and waited for them, since none is still running
  // afterwards.
  EXPECT_EQ(bodies.CancelledBodies(), 3);
  EXPECT_EQ(bodies.Running(), 0);
}

// ---- the end of a job ----

// Drops the finished report of one row, as a body that ends without it would.
class CRunnerLosingOneReport : public CJobRunner {
 public:
  using CJobRunner::CJobRunner;
  // The taskIndex whose finished report is dropped.
  std::atomic<std::int64_t> lostRow{1};
  // Skips the base class call for the lost row, so the runner never gets that report and has to
  // find the task's end another way.
  void PostFinished(CConversionTask* task) override {
    if (task->taskIndex == lostRow.load())
      return;
    CJobRunner::PostFinished(task);
  }
};

// Concurrency 1 runs the tasks one after another. Row 2 can only start if the runner notices that
// row 1 ended without its report.
TEST(JobRunner, TaskEndingWithoutItsFinishedReportStillEndsTheJob) {
  CHeldBodies bodies;
  bodies.ReleaseAll();
  CSettings settings;
  settings.concurrency = 1;
  CRunnerLosingOneReport runner(HeldPlan(JobMode::kCut, 3, settings), nullptr, nullptr, nullptr,
                                QuickOptions(bodies));
  runner.Open();
  // Given 10 s, because the end of row 1 has to be found without its report.
  ASSERT_TRUE(Pump(
      runner, [&] { return runner.phase() == JobPhase::kEnded; }, 10s));
  EXPECT_EQ(bodies.StartOrder(), (std::vector<std::int64_t>{0, 1, 2}));
  EXPECT_EQ(runner.counters().done, 3);
  EXPECT_EQ(runner.rows()[1].status, "  Done");
  EXPECT_EQ(runner.caption(), "Finished Cutting");
  // Its body had closed properly; no second closing line is made up for it.
  EXPECT_EQ(CountLines(runner.log(), 1, " lossless mp3 cutting status: OK, no errors occurred\\."),
            1);
  EXPECT_EQ(CountLines(runner.log(), 1, " Task status: ERROR\\."), 0);
}

// The playlist already exists, and its earlier line must be kept.
TEST(JobRunner, EndOfCutJobAppendsPlaylistOfDoneRowsInRowOrder) {
  test::TempDir dir;
  const std::filesystem::path playlist = dir / "list.m3u";
  {
    std::ofstream existing(playlist, std::ios::binary);
    existing << "/earlier/piece.mp3\r\n";
  }
  CHeldBodies bodies;
  bodies.SetWritten(0, {"/out/a 1.mp3", "/out/a 2.mp3"});
  bodies.SetWritten(1, {"/out/b 1.mp3"});
  bodies.SetWritten(2, {"/out/c 1.mp3"});
  // Row 1 fails, so its written file is left out of the playlist.
  bodies.FailRow(1);
  bodies.ReleaseAll();
  CJobPlan plan = HeldPlan(JobMode::kCut, 3, CSettings{});
  plan.playlistPath = playlist.string();
  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, QuickOptions(bodies));
  EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
  // The done rows' files are appended in row order: a's two pieces, then c. Every line ends in
  // \r\n, and no header is added to the existing file.
  EXPECT_EQ(ReadText(playlist),
            "/earlier/piece.mp3\r\n/out/a 1.mp3\r\n/out/a 2.mp3\r\n/out/c 1.mp3\r\n");
}

// A playlist that does not exist yet is still created when no row is done, holding only the
// #EXTM3U header.
TEST(JobRunner, AllFailedCutJobStillCreatesItsPlaylist) {
  test::TempDir dir;
  const std::filesystem::path playlist = dir / "new.m3u";
  CHeldBodies bodies;
  bodies.SetWritten(0, {"/out/a 1.mp3"});
  bodies.FailRow(0);
  bodies.ReleaseAll();
  CJobPlan plan = HeldPlan(JobMode::kCut, 1, CSettings{});
  plan.playlistPath = playlist.string();
  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, QuickOptions(bodies));
  EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
  EXPECT_TRUE(std::filesystem::exists(playlist));
  EXPECT_EQ(ReadText(playlist), "#EXTM3U\r\n");
  EXPECT_EQ(runner.caption(), "Error: 1;   ");
}

// DeviateRow(1) makes row 1 end done but with a warning, so it counts both as done and as warned.
TEST(JobRunner, ATaskThatLeftSomethingOutEndsDoneButNeverOk) {
  CHeldBodies bodies;
  bodies.DeviateRow(1);
  bodies.ReleaseAll();
  CJobRunner runner(HeldPlan(JobMode::kCut, 3, CSettings{}), nullptr, nullptr, nullptr,
                    QuickOptions(bodies));
  EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
  EXPECT_EQ(runner.counters().done, 3);
  EXPECT_EQ(runner.counters().warned, 1);
  // The caption counts it instead of "Finished Cutting".
  EXPECT_EQ(runner.caption(), "Done: 3;   With warnings: 1;   ");
  // The warned row has no OK line. It logs what was left out, with the source name and time, and a
  // done-with-warnings status. Row 0 still gets its OK line.
  EXPECT_EQ(CountLines(runner.log(), 1, ".*OK, no errors occurred\\."), 0);
  EXPECT_EQ(CountLines(runner.log(), 1,
                       " /music/source 1\\.mp3: 512 bytes that are not audio frames left out at "
                       "00:00:01"),
            1);
  EXPECT_EQ(CountLines(runner.log(), 1, " Task status: done, with warnings: .*"), 1);
  EXPECT_EQ(CountLines(runner.log(), 0, ".*OK, no errors occurred\\."), 1);
}

TEST(JobRunner, EndSoundsAndOpenDirFollowTheSettings) {
  // cutSameAsSrc goes into cutBesideSource and joiAskMe into joinUseDefaultName. beep is in
  // seconds, and beeps is the expected number of 500 ms beeps.
  struct Case {
    const char* name;
    JobMode jobMode;
    bool byGroups;
    int cutSameAsSrc;
    int joiAskMe;
    bool play;
    int beep;
    bool openDirEnabled;
    int beeps;  // 500 ms beeps asked for, in the one request
  };
  // Worked: 5 s gives 10 beeps, 10 s gives 20 and 1 s gives 2. The damaged 9999 stops at 120. Open
  // Dir is enabled for cuts into the output folder, for joins under the default name, and for
  // group joins. It is disabled for cuts next to the sources and for joins whose name was asked
  // for.
  const Case cases[] = {
      {"cut to the output folder", JobMode::kCut, false, 0, 1, false, 5, true, 10},
      {"cut next to the sources", JobMode::kCut, false, 1, 1, true, 0, false, 0},
      {"join to the default name", JobMode::kJoin, false, 0, 1, true, 10, true, 20},
      {"join asked for its name", JobMode::kJoin, false, 0, 0, false, 1, false, 2},
      {"join by groups", JobMode::kJoin, true, 0, 0, false, 0, true, 0},
      {"damaged beep setting", JobMode::kCut, false, 0, 1, false, 9999, true, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CSettings settings;
    settings.cutBesideSource = c.cutSameAsSrc;
    settings.joinUseDefaultName = static_cast<std::int16_t>(c.joiAskMe);
    settings.playEndSound = c.play;
    settings.beepSeconds = static_cast<std::int16_t>(c.beep);
    settings.cutOutputFolder = "/music/cut/";
    settings.joinOutputFolder = "/music/joined/";
    CHeldBodies bodies;
    bodies.ReleaseAll();
    CJobPlan plan = HeldPlan(c.jobMode, 2, settings);
    plan.byGroups = c.byGroups;
    test::CRecordingSignals signals;
    test::CRecordingSounds sounds;
    JobRunnerOptions options = QuickOptions(bodies);
    options.afterDone = &sounds;
    // signals records the folders opened, and sounds records the end-of-job requests.
    CJobRunner runner(std::move(plan), nullptr, &signals, nullptr, options);
    ASSERT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
    EXPECT_EQ(runner.pauseButton().text, "Open Dir");
    EXPECT_TRUE(runner.pauseButton().visible);
    EXPECT_EQ(runner.pauseButton().enabled, c.openDirEnabled);
    // One request at most, made on the runner's thread, which goes on at once: the front
    // end schedules the sounds.
    if (c.beeps == 0 && !c.play) {
      EXPECT_TRUE(sounds.requests.empty());
    } else {
      ASSERT_EQ(sounds.requests.size(), 1u);
      EXPECT_EQ(sounds.requests[0].beepCount, c.beeps);
      EXPECT_EQ(sounds.requests[0].informationSound, c.play);
      EXPECT_EQ(sounds.requests[0].thread, std::this_thread::get_id());
    }
    // After the end, the pause button acts as Open Dir. It opens the mode's output folder only
    // when it is enabled.
    runner.TogglePause();
    if (c.openDirEnabled)
      EXPECT_EQ(signals.folders,
                (std::vector<std::string>{c.jobMode == JobMode::kCut ? "/music/cut/"
                                                                     : "/music/joined/"}));
    else
      EXPECT_TRUE(signals.folders.empty());
    // Opening the folder leaves the finish caption as it was.
    EXPECT_EQ(runner.caption(),
              c.jobMode == JobMode::kCut ? "Finished Cutting" : "Finished Joining");
  }
}

// With afterDoneAction 1 the runner goes to closing by itself, 100 ms after the end.
TEST(JobRunner, ActOtherThanZeroClosesByItselfWithoutCancelling) {
  CHeldBodies bodies;
  bodies.ReleaseAll();
  CSettings settings;
  settings.afterDoneAction = 1;
  test::CRecordingView view;
  JobRunnerOptions options = QuickOptions(bodies);
  options.closeDelayMs = 100;
  CJobRunner runner(HeldPlan(JobMode::kCut, 2, settings), &view, nullptr, nullptr, options);
  runner.Open();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kClosing; }));
  EXPECT_EQ(runner.caption(), "Aborting, Please Wait a Moment...");
  EXPECT_FALSE(runner.cancelButton().enabled);
  // Cancel returns true, but the close is still not counted as cancelled.
  EXPECT_TRUE(runner.Cancel());  // the close box changes nothing now
  ASSERT_TRUE(Pump(runner, [&] { return runner.Closed(); }));
  EXPECT_FALSE(runner.cancelled());
  // The job end is reported once, and the close is reported as not cancelled. The taskbar is
  // cleared.
  EXPECT_EQ(view.ended, 1);
  EXPECT_EQ(view.closed, (std::vector<bool>{false}));
  EXPECT_EQ(runner.taskbarState(), TaskbarState::kNone);
  // The finish text was shown before the closing caption.
  EXPECT_NE(std::find(view.captions.begin(), view.captions.end(), "Finished Cutting"),
            view.captions.end());
}

// ---- pause ----

TEST(JobRunner, PauseAndResumeChangeRunningRowsOnly) {
  // Two of three joins run. The true fourth argument gives a plan whose pause button is visible,
  // as the check below shows.
  CHeldBodies bodies;
  CSettings settings;
  settings.concurrency = 2;
  CJobRunner runner(HeldPlan(JobMode::kJoin, 3, settings, true), nullptr, nullptr, nullptr,
                    QuickOptions(bodies));
  runner.Open();
  EXPECT_TRUE(runner.pauseButton().visible);
  EXPECT_FALSE(runner.pauseButton().enabled);  // until the tasks start
  ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 2; }));
  // Waits for the running status text, so that pause has a running row to change and resume has a
  // text to restore.
  ASSERT_TRUE(Pump(runner, [&] { return runner.rows()[1].status == "  Joining"; }));

  // Pausing changes the status, icon and bar colour of the running rows only. Queued row 2 stays
  // as it was.
  runner.TogglePause();
  EXPECT_TRUE(runner.paused());
  EXPECT_EQ(runner.pauseButton().text, "Resume");
  EXPECT_EQ(runner.taskbarState(), TaskbarState::kPaused);
  for (std::size_t row : {0, 1}) {
    EXPECT_EQ(runner.rows()[row].status, "  Paused");
    EXPECT_EQ(runner.rows()[row].icon, RowIcon::kPaused);
    EXPECT_EQ(runner.rows()[row].barColour, kBarPausedColour);
  }
  EXPECT_EQ(runner.rows()[2].status, "  Queued");

  // Resuming restores the running status, icon and colour.
  runner.TogglePause();
  EXPECT_FALSE(runner.paused());
  EXPECT_EQ(runner.pauseButton().text, "Pause");
  EXPECT_EQ(runner.taskbarState(), TaskbarState::kNormal);
  for (std::size_t row : {0, 1}) {
    EXPECT_EQ(runner.rows()[row].status, "  Joining");
    EXPECT_EQ(runner.rows()[row].icon, RowIcon::kRunning);
    EXPECT_EQ(runner.rows()[row].barColour, kBarRunningColour);
  }
  bodies.ReleaseAll();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
}

TEST(JobRunner, PausedLossyTaskHoldsStillUntilResumed) {
  // A body that works in steps and holds still between them while the job is paused.
  std::atomic<int> steps{0};
  std::atomic<bool> stop{false};
  // Options built by hand instead of QuickOptions, with a 5 ms watch interval so the test stays
  // quick.
  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.watchIntervalMs = 5;
  // Keeps stepping until stop is set or WaitWhilePaused returns false. While the job is paused,
  // the call blocks inside WaitWhilePaused.
  auto body = [&](CConversionTask& task) {
    while (!stop.load() && task.WaitWhilePaused()) {
      ++steps;
      std::this_thread::sleep_for(2ms);
    }
  };
  // The same body fills all three entries of TaskBodies.
  options.bodies = TaskBodies{body, body, body};
  CJobRunner runner(HeldPlan(JobMode::kJoin, 1, CSettings{}, true), nullptr, nullptr, nullptr,
                    options);
  runner.Open();
  ASSERT_TRUE(Pump(runner, [&] { return steps.load() > 3; }));
  runner.TogglePause();
  PumpFor(runner, 150ms);  // the body notices within one step
  // If the count does not change over the next 300 ms, the body is held inside WaitWhilePaused.
  const int held = steps.load();
  PumpFor(runner, 300ms);
  EXPECT_EQ(steps.load(), held);
  runner.TogglePause();
  ASSERT_TRUE(Pump(runner, [&] { return steps.load() > held + 3; }));
  // The body then returns normally, so its task counts as done, not failed.
  stop = true;
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
  EXPECT_EQ(runner.counters().done, 1);
}

// Without the fourth HeldPlan argument, the plan's first task is lossless, and the pause button
// stays hidden until the job ends.
TEST(JobRunner, LosslessFirstTaskHidesPauseUntilTheEnd) {
  CHeldBodies bodies;
  CJobRunner runner(HeldPlan(JobMode::kCut, 2, CSettings{}), nullptr, nullptr, nullptr,
                    QuickOptions(bodies));
  runner.Open();
  EXPECT_FALSE(runner.pauseButton().visible);
  ASSERT_TRUE(Pump(runner, [&] { return bodies.Running() == 2; }));
  // A hidden button ignores the toggle, so the job is not paused.
  runner.TogglePause();  // a hidden button does nothing
  EXPECT_FALSE(runner.paused());
  bodies.ReleaseAll();
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
  EXPECT_TRUE(runner.pauseButton().visible);
  EXPECT_EQ(runner.pauseButton().text, "Open Dir");
}

// ---- reports ----

TEST(JobRunner, ReportsFillTheRowsAndTheLogInArrivalOrder) {
  // The body waits on go, so the hand-posted reports reach the runner before any of the task's
  // own.
  std::atomic<bool> go{false};
  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.watchIntervalMs = 5;
  // Static, so the pointer given to the options stays valid for the runner's whole life.
  static CLogExpansionThrottle throttle;
  options.logThrottle = &throttle;
  auto body = [&](CConversionTask& task) {
    while (!go.load())
      std::this_thread::sleep_for(1ms);
    // One output cell and one progress record of four texts: done, speed, elapsed and ETA, which
    // land in the row's columns.
    task.PostCell(kCellOutput, "/out/real name 001.mp3");
    task.job->events->PostProgress(task.taskIndex,
                                   {.texts = {" 45.67%", " 2.00x", "00:00:03", "00:00:04"}});
    task.LogLine(LogLevel::kSuccess, "%s first");
    task.LogLine(LogLevel::kWarning, "%s second");
    task.LogLine(LogLevel::kSuccess, "%s third");
    // Failing after the log lines adds a fourth line, the ERROR status, and the root takes the
    // error level even though a warning came before it.
    task.Fail();
  };
  options.bodies = TaskBodies{body, body, body};
  test::CRecordingView view;
  CJobRunner runner(HeldPlan(JobMode::kCut, 1, CSettings{}), &view, nullptr, nullptr, options);
  runner.Open();
  // Reports posted by hand are handled like the tasks' own; rows outside the job are dropped.
  runner.PostCell(7, kCellStatus, "ignored");
  runner.PostLog(-1, LogLevel::kError, "ignored");
  go = true;
  ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));

  // The row shows the body's reports and not the hand posts for row 7 and row -1, which are
  // outside the one-row job.
  const JobRow& row = runner.rows()[0];
  EXPECT_EQ(row.destination, "/out/real name 001.mp3");
  EXPECT_EQ(row.speed, " 2.00x");
  EXPECT_EQ(row.elapsed, "00:00:03");
  EXPECT_EQ(row.eta, "00:00:04");
  EXPECT_EQ(row.status, "  Error");
  const LogTaskRoot& root = runner.log().roots()[0];
  ASSERT_EQ(root.lines.size(), 4u);
  EXPECT_TRUE(test::IsLogLine(root.lines[0].text, " first"));
  EXPECT_TRUE(test::IsLogLine(root.lines[1].text, " second"));
  EXPECT_EQ(root.lines[1].level, LogLevel::kWarning);
  EXPECT_TRUE(test::IsLogLine(root.lines[3].text, " Task status: ERROR\\."));
  EXPECT_EQ(root.level, LogLevel::kError);
  // The view got all four lines, and the first was not marked for expansion.
  ASSERT_EQ(view.logLines.size(), 4u);
  EXPECT_FALSE(view.logLines[0].expand);
}

// ---- figures ----

// Bodies that make the reports of a script one at a time, each when the test allows it: a
// step adds samples up to its count and reports them as the real bodies do, then keeps
// working (samples added but not reported yet, as between two records of a real body). The
// last allowance lets the body end.
class CSteppedBodies {
 public:
  // Samples added after each report and left unreported until the next one.
  static constexpr std::int64_t kUnreported = 9;

  // allowed_ and made_ hold one zeroed counter per row.
  explicit CSteppedBodies(std::vector<std::vector<std::int64_t>> steps)
      : steps_(std::move(steps)), allowed_(steps_.size(), 0), made_(steps_.size(), 0) {}

  // One body for all three entries, which runs the script of its own taskIndex.
  TaskBodies Bodies() {
    auto body = [this](CConversionTask& task) { Run(task); };
    return {body, body, body};
  }
  // Each call allows one more report for the row, or the body's end once the script is used up,
  // and wakes the waiting bodies.
  void Allow(std::size_t row) {
    std::lock_guard lock(mutex_);
    ++allowed_[row];
    changed_.notify_all();
  }
  std::size_t Made(std::size_t row) const {
    std::lock_guard lock(mutex_);
    return made_[row];
  }

 private:
  // A row with n steps needs n + 1 allowances: one for each report and a last one that lets the
  // body return.
  void Run(CConversionTask& task) {
    const auto row = static_cast<std::size_t>(task.taskIndex);
    std::int64_t reached = 0;
    for (std::size_t k = 0; k <= steps_[row].size(); ++k) {
      {
        std::unique_lock lock(mutex_);
        // The 2 ms timed wait also checks IsRunning, so a task that is no longer running stops
        // waiting even without an allowance.
        while (allowed_[row] <= k && task.IsRunning())
          changed_.wait_for(lock, std::chrono::milliseconds(2));
      }
      if (k == steps_[row].size() || !task.IsRunning())
        return;
      // Worked: for steps {60, 250}, the first pass adds 60, reports, then adds 9, so reached is
      // 69. The second pass adds 181, which reports 250.
      const std::int64_t added = steps_[row][k] - reached;
      task.AddProcessed(added, task.SamplesToSeconds(added));
      task.ReportProgress(0, false);
      task.AddProcessed(kUnreported, task.SamplesToSeconds(kUnreported));
      reached = steps_[row][k] + kUnreported;
      // Counted after the report has gone out, so a test waiting on Made also knows the report was
      // made.
      std::lock_guard lock(mutex_);
      ++made_[row];
    }
  }

  const std::vector<std::vector<std::int64_t>> steps_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::size_t> allowed_;
  std::vector<std::size_t> made_;
};

TEST(JobRunner, OverallIsTheRowsWeightedByTheirTotalsAtEveryReport) {
  struct Report {
    std::size_t row;
    // The task's count when it reports, which can pass the task's total, as 1200 of 882 or 3100 of
    // 3000.
    std::int64_t processed;  // the task's count when it reports
  };
  struct Case {
    const char* what;
    std::vector<std::int64_t> totals;
    std::vector<Report> reports;
  };
  const Case cases[] = {
      {"one task", {1000}, {{0, 60}, {0, 250}, {0, 611}, {0, 999}}},
      {"one task whose estimate falls short", {882}, {{0, 300}, {0, 1200}}},
      {"tasks of different lengths",
       {1000, 3000, 441},
       {{0, 100}, {1, 500}, {2, 44}, {0, 700}, {1, 2000}, {2, 300}, {1, 3100}, {0, 900}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each row's script lists its reports in the order the case gives them.
    std::vector<std::vector<std::int64_t>> steps(c.totals.size());
    for (const Report& report : c.reports)
      steps[report.row].push_back(report.processed);
    CSteppedBodies bodies(steps);
    CSettings settings;
    settings.concurrency = 0;
    // Each task gets its total from the case, and the job total is their sum.
    CJobPlan plan = HeldPlan(JobMode::kJoin, static_cast<int>(c.totals.size()), settings, true);
    for (std::size_t i = 0; i < c.totals.size(); ++i)
      plan.tasks[i]->totalSamples = c.totals[i];
    // Only needed to build QuickOptions. Its bodies are replaced by the stepped ones.
    CHeldBodies unused;
    // Automatic concurrency on 4 processors lets all the tasks of a case run at once, so any row
    // can report when allowed.
    JobRunnerOptions options = QuickOptions(unused, 4);
    options.bodies = bodies.Bodies();
    options.refreshIntervalMs = 1;  // the timer refreshes Overall all the time as well
    CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, options);
    runner.Open();

    std::int64_t jobTotal = 0;
    for (std::int64_t total : c.totals)
      jobTotal += total;
    std::vector<std::size_t> made(c.totals.size(), 0);
    for (const Report& report : c.reports) {
      // k is how many reports this row made before. The wait ends once the row has made one more.
      const std::size_t k = made[report.row]++;
      bodies.Allow(report.row);
      ASSERT_TRUE(Pump(runner, [&] { return bodies.Made(report.row) > k; }));
      // The report is on the row, and the timer has refreshed Overall meanwhile.
      const std::string shown =
          FormatProgressRecord(report.processed, c.totals[report.row], 0, 0, 1, false)[0];
      ASSERT_TRUE(Pump(runner, [&] { return runner.rows()[report.row].progress == shown; }));
      PumpFor(runner, 20ms);

      // Worked for the third case, after its first report: row 0 shows 10.00 %, which is 10 × 1000
      // / 4441 = 2.25 % of the job. Counts past a total stop at 100, since the bar position stops
      // at 10000.
      double weighted = 0;
      for (std::size_t row = 0; row < c.totals.size(); ++row)
        weighted += ProgressBarPosition(runner.rows()[row].progress) / 100.0 *
                    static_cast<double>(c.totals[row]);
      weighted /= static_cast<double>(jobTotal);
      // The rows' texts keep two decimals.
      EXPECT_NEAR(runner.overall().percent, weighted, 0.0051)
          << "after row " << report.row << " reported " << report.processed;
      // With a single task, Overall shows the row's own text.
      if (c.totals.size() == 1) {
        EXPECT_EQ(runner.overall().done, runner.rows()[0].progress);
      }
      // The taskbar value is the whole-number part of the Overall percent.
      EXPECT_EQ(runner.taskbarValue(), static_cast<int>(runner.overall().percent));
    }
    // One more allowance per row lets every body return and the job end.
    for (std::size_t row = 0; row < c.totals.size(); ++row)
      bodies.Allow(row);
    ASSERT_TRUE(Pump(runner, [&] { return runner.phase() == JobPhase::kEnded; }));
    EXPECT_EQ(runner.overall().done, "100.00%");
    for (const JobRow& row : runner.rows())
      EXPECT_EQ(row.progress, "100.00%");
  }
}

TEST(JobFigures, CaptionListsOnlyCountersAboveZero) {
  struct Case {
    JobMode jobMode;
    JobCounters counters;
    const char* caption;
  };
  // The counters are, in order, queued, running, done, error and warned, as the expected captions
  // show. Zero counters are left out, so all zeros give an empty caption.
  const Case cases[] = {
      {JobMode::kCut, {3, 2, 0, 0}, "Cutting: 2;   Queued: 3;   "},
      {JobMode::kJoin, {0, 1, 4, 2}, "Joining: 1;   Done: 4;   Error: 2;   "},
      {JobMode::kCut, {0, 0, 9, 1}, "Done: 9;   Error: 1;   "},
      {JobMode::kCut, {0, 0, 0, 0}, ""},
      {JobMode::kCut, {0, 0, 5, 0, 2}, "Done: 5;   With warnings: 2;   "},
  };
  for (const Case& c : cases)
    EXPECT_EQ(JobCaption(c.jobMode, c.counters), c.caption);
}

TEST(JobFigures, OverallFiguresFromTotalsAndElapsedTime) {
  struct Case {
    std::int64_t processed;
    double seconds;
    std::uint64_t total;
    std::int64_t elapsedMs;
    const char* done;
    const char* speed;
    const char* elapsed;
    const char* eta;
  };
  // Elapsed is rounded to whole seconds, so 1500 ms shows 2 s, and speed divides audio seconds by
  // that rounded time: 1.0 / 2 = 0.50x. The last argument is the ETA kept when nothing is done or
  // there is no total.
  const Case cases[] = {
      // 25 % after 9.5 s (+0.5 = 10 s): 30 s left; 40 s of audio in 10 s.
      {250, 40.0, 1000, 9500, "25.00%", "  4.00x", "00:00:10", "00:00:30"},
      // Nothing yet: the ETA keeps what it showed.
      {0, 0.0, 1000, 0, " 0.00%", "  0.00x", "00:00:00", "previous"},
      // No total at all cannot divide by zero.
      {10, 1.0, 0, 1500, " 0.00%", "  0.50x", "00:00:02", "previous"},
      // An overshooting estimate stops at 100.
      {1500, 3.0, 1000, 2500, "100.00%", "  1.00x", "00:00:03", "00:00:00"},
      // Hours past 99.
      {1, 1.0, 2, 360000000, "50.00%", "  0.00x", "100:00:00", "100:00:00"},
  };
  for (const Case& c : cases) {
    const OverallFigures figures =
        ComputeOverall(c.processed, c.seconds, c.total, c.elapsedMs, "previous");
    EXPECT_EQ(figures.done, c.done) << c.elapsedMs;
    EXPECT_EQ(figures.speed, c.speed) << c.elapsedMs;
    EXPECT_EQ(figures.elapsed, c.elapsed) << c.elapsedMs;
    EXPECT_EQ(figures.eta, c.eta) << c.elapsedMs;
  }
}

TEST(JobRow, BarPositionAndFirstDestination) {
  // Percent text to a bar of 0 to 10000, where 45.67 % gives 4567. Empty or non-numeric text gives
  // 0, and values are clamped at both ends.
  const std::pair<const char*, int> positions[] = {
      {"45.67%", 4567}, {" 5.00%", 500},    {"100.00%", 10000}, {"", 0},
      {"abc", 0},       {"250.00%", 10000}, {"-3.00%", 0},      {"12.34%", 1234},
  };
  for (const auto& [text, position] : positions)
    EXPECT_EQ(ProgressBarPosition(text), position) << text;
  // "  Section 1" goes in just before the extension, and the pattern text in the name is left as
  // it is.
  EXPECT_EQ(InitialCutDestination("/out/song Section [Section Number].mp3"),
            "/out/song Section [Section Number]  Section 1.mp3");
  EXPECT_EQ(InitialCutDestination(".mp3"), "  Section 1.mp3");
}

}  // namespace
}  // namespace sundrel
