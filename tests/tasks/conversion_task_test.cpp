// The task's start and end protocol, the choice of body, pausing and buffer release.
#include "engine/tasks/conversion_task.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace sundrel {
namespace {

using Kind = test::RecordingSink::Kind;
using Body = std::function<void(CConversionTask&)>;

// One expected log line. In these cases level 0 is used for the closing "OK" lines, 1 for warnings
// and 2 for errors.
struct ExpectedLine {
  int level;
  std::string text;  // regular expression after the time stamp
};

// Runs one task with `body` as the body for its kind and waits for its end.
class TaskRun {
 public:
  // The same body is installed for all three kinds of task, so whichever body Start picks, this
  // one runs. `taskIndex` 3 is what every non-finished event must carry, and `totalSamples` 1000
  // lets a body report full progress with AddProcessed(1000, ...).
  TaskRun(bool directMode, JobMode jobMode, Body body) {
    job.events = &sink;
    job.jobMode = jobMode;
    job.bodies.losslessCut = job.bodies.losslessJoin = job.bodies.lossyDecode = body;
    task.job = &job;
    task.taskIndex = 3;
    task.directMode = directMode;
    task.totalSamples = 1000;
  }
  // Threads are joined only after the finished report arrives, so the sink holds every event
  // before the test reads it.
  void StartAndWait() {
    task.Start();
    finished = sink.WaitForFinished(1);
    task.JoinThreads();
  }
  // Keeps each log event's level and its first text, which is the line after the time stamp.
  std::vector<ExpectedLine> Lines() const {
    std::vector<ExpectedLine> lines;
    for (const auto& e : sink.Of(Kind::kLog))
      lines.push_back({static_cast<int>(e.level), e.texts.at(0)});
    return lines;
  }

  test::RecordingSink sink;
  CJobContext job;
  CConversionTask task;
  bool finished = false;
};

// The counts must match exactly, so an extra or missing closing line fails the test. Each line is
// then checked for its level and for its text as a regular expression.
void ExpectLines(const std::vector<ExpectedLine>& actual, const std::vector<ExpectedLine>& expected,
                 const std::string& name) {
  ASSERT_EQ(actual.size(), expected.size()) << name;
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(actual[i].level, expected[i].level) << name << " line " << i;
    EXPECT_TRUE(test::IsLogLine(actual[i].text, expected[i].text))
        << name << ": '" << actual[i].text << "' !~ '" << expected[i].text << "'";
  }
}

// Body that returns only once the task stops running. It stands in for a long body that the runner
// cancels.
void WaitUntilStopped(CConversionTask& t) {
  while (t.IsRunning())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

struct EndCase {
  const char* name;
  bool directMode;
  JobMode jobMode;
  Body body;
  bool cancel;  // the runner cancels the task while it runs
  TaskState finalState;
  std::vector<ExpectedLine> lines;
};

// Closing line that follows every failure, after the line that names the cause.
const std::string kError = " Task status: ERROR\\.";

std::vector<EndCase> EndCases() {
  return {
      {"cut succeeds",
       true,
       JobMode::kCut,
       [](CConversionTask& t) { t.AddProcessed(1000, 1); },
       false,
       TaskState::kFinished,
       {{0, " lossless mp3 cutting status: OK, no errors occurred\\."}}},
      {"join succeeds",
       true,
       JobMode::kJoin,
       [](CConversionTask&) {},
       false,
       TaskState::kFinished,
       {{0, " lossless mp3 joining status: OK, no errors occurred\\."}}},
      {"body fails",
       true,
       JobMode::kJoin,
       [](CConversionTask& t) {
         // The expected text " Fail to create folder /out" shows that LogLine fills the first %s
         // itself, so "/out" goes to the second.
         t.LogLine(LogLevel::kError, "%s Fail to create folder %s", "/out");
         // The body reports its own failure. The closing error line still comes from the task,
         // after the body's own line.
         t.Fail();
       },
       false,
       TaskState::kFailed,
       {{2, " Fail to create folder /out"}, {2, kError}}},
      {"stream-layer exception",
       true,
       JobMode::kCut,
       [](CConversionTask&) { throw CMPAException(CMPAException::ErrOpenFile, "/a.mp3", "open"); },
       false,
       TaskState::kFailed,
       {{2, " open: '/a\\.mp3'\nCan't open the file\\."}, {2, kError}}},
      {"out of memory",
       true,
       JobMode::kCut,
       [](CConversionTask&) { throw std::bad_alloc(); },
       false,
       TaskState::kFailed,
       {{2, " Fatal error: out of memory"}, {2, kError}}},
      {"other exception",
       false,
       JobMode::kJoin,
       [](CConversionTask&) { throw std::runtime_error("boom"); },
       false,
       TaskState::kFailed,
       {{2, " boom"}, {2, kError}}},
      {"foreign exception",
       false,
       JobMode::kJoin,
       [](CConversionTask&) { throw 42; },
       false,
       TaskState::kFailed,
       {{2, " Unknown error"}, {2, kError}}},
      {"cancelled", true, JobMode::kCut, WaitUntilStopped, true, TaskState::kFailed, {{2, kError}}},
      {"body ends itself with a hook",
       true,
       JobMode::kJoin,
       [](CConversionTask& t) {
         // The hook's warning is logged before the closing OK line. The second EndBody is ignored,
         // so only one closing line and one finished report appear.
         t.EndBody(kJoinOkFormat, [&] {
           t.LogLine(LogLevel::kWarning, "%s The cue sheet %s could not be written", "x");
         });
         t.EndBody(kJoinOkFormat);  // later calls do nothing
       },
       false,
       TaskState::kFinished,
       {{1, " The cue sheet x could not be written"},
        {0, " lossless mp3 joining status: OK, no errors occurred\\."}}},
      {"a throwing hook only warns",
       true,
       JobMode::kJoin,
       [](CConversionTask& t) {
         // An exception from the hook becomes a warning carrying its message, and the task still
         // ends as finished.
         t.EndBody(kJoinOkFormat, [] { throw std::runtime_error("no cue"); });
       },
       false,
       TaskState::kFinished,
       {{1, " no cue"}, {0, " lossless mp3 joining status: OK, no errors occurred\\."}}},
      {"a helper thread ends the task",
       false,
       JobMode::kJoin,
       [](CConversionTask& t) {
         // The body returns without ending the task; the helper thread ends it. This case runs the
         // lossy body (directMode false), hence the lossy closing text.
         t.StartHelperThread(t.encodeThread, [&t] { t.EndBody(kLossyOkFormat); });
       },
       false,
       TaskState::kFinished,
       {{0, " Task status: OK, no errors occurred\\."}}},
      {"a helper thread throws",
       true,
       JobMode::kCut,
       [](CConversionTask& t) {
         // An exception on a helper thread fails the whole task, and its message becomes the error
         // line.
         t.StartHelperThread(t.scanThread, [] { throw std::runtime_error("scan failed"); });
       },
       false,
       TaskState::kFailed,
       {{2, " scan failed"}, {2, kError}}},
  };
}

TEST(TaskEndProtocol, ExactlyOneClosingLineAndOneFinishedReport) {
  for (const auto& c : EndCases()) {
    TaskRun run(c.directMode, c.jobMode, c.body);
    run.task.Start();
    // The state is flipped right after Start. Only the "cancelled" case's body, WaitUntilStopped,
    // depends on it to return.
    if (c.cancel)
      run.task.state.exchange(TaskState::kFailed);
    run.finished = run.sink.WaitForFinished(1);
    run.task.JoinThreads();

    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(run.task.State(), c.finalState) << c.name;
    // Whatever the ending, the body must be marked ended and every thread finished before the
    // report.
    EXPECT_TRUE(run.task.BodyEnded()) << c.name;
    EXPECT_TRUE(run.task.ThreadsDone()) << c.name;
    ExpectLines(run.Lines(), c.lines, c.name);

    const auto events = run.sink.Events();
    ASSERT_FALSE(events.empty());
    // Exactly one finished report, it is the last event, and it points at this task. Every other
    // event carries the index set in TaskRun.
    EXPECT_EQ(run.sink.Of(Kind::kFinished).size(), 1u) << c.name;
    EXPECT_EQ(events.back().kind, Kind::kFinished) << c.name;
    EXPECT_EQ(events.back().task, &run.task) << c.name;
    for (const auto& e : events) {
      if (e.kind != Kind::kFinished) {
        EXPECT_EQ(e.taskIndex, 3) << c.name;
      }
    }
    // The final record with done set, only after a normal end.
    const auto progress = run.sink.Of(Kind::kProgress);
    // On success one final progress record reads "100.00%", even in the join cases whose body
    // reported no samples. A failure sends no progress record at all.
    if (c.finalState == TaskState::kFinished) {
      ASSERT_EQ(progress.size(), 1u) << c.name;
      EXPECT_EQ(progress[0].texts.at(0), "100.00%") << c.name;
    } else {
      EXPECT_TRUE(progress.empty()) << c.name;
    }
  }
}

TEST(TaskStart, PicksTheBodyAndThreadByModeAndJob) {
  struct Case {
    bool directMode;
    JobMode jobMode;
    const char* body;  // nullptr: none runs
    // Pointer to the thread member that must be joinable after Start; nullptr when no body may
    // run.
    std::thread CConversionTask::*slot;
  } cases[] = {
      {true, JobMode::kCut, "cut", &CConversionTask::cutThread},
      {true, JobMode::kJoin, "join", &CConversionTask::joinThread},
      {false, JobMode::kJoin, "lossy", &CConversionTask::decodeThread},
      {false, JobMode::kCut, "lossy", &CConversionTask::decodeThread},
      {true, JobMode::kNone, nullptr, nullptr},
      {false, static_cast<JobMode>(3), nullptr, nullptr},
  };
  for (const auto& c : cases) {
    const std::string name =
        std::to_string(c.directMode) + "/" + std::to_string(static_cast<int>(c.jobMode));
    TaskRun run(c.directMode, c.jobMode, {});
    auto marker = [](const char* text) {
      return [text](CConversionTask& t) { t.PostCell(0, text); };
    };
    run.job.bodies.losslessCut = marker("cut");
    run.job.bodies.losslessJoin = marker("join");
    run.job.bodies.lossyDecode = marker("lossy");
    // A stale count, which must be reset to 0 once a body starts.
    run.task.processedSamples = 55;
    run.task.Start();
    ASSERT_TRUE(run.sink.WaitForFinished(1)) << name;
    // Checked before JoinThreads, while the slots still hold their threads: only the expected one
    // may be joinable.
    for (auto slot : {&CConversionTask::cutThread, &CConversionTask::joinThread,
                      &CConversionTask::decodeThread}) {
      EXPECT_EQ((run.task.*slot).joinable(), slot == c.slot) << name;
    }
    run.task.JoinThreads();

    const auto cells = run.sink.Of(Kind::kCell);
    if (c.body) {
      ASSERT_EQ(cells.size(), 1u) << name;
      EXPECT_EQ(cells[0].texts.at(0), c.body) << name;
      EXPECT_EQ(run.task.State(), TaskState::kFinished) << name;
      EXPECT_EQ(run.task.processedSamples, 0) << name;  // reset when the body starts
    } else {
      EXPECT_TRUE(cells.empty()) << name;
      // Both kNone and an out-of-range mode (3) fail with the mode's number and the closing error
      // line.
      ExpectLines(run.Lines(),
                  {{2, " Unknown job mode " + std::to_string(static_cast<int>(c.jobMode)) +
                           ", the task cannot run\\."},
                   {2, kError}},
                  name);
    }
  }
}

TEST(TaskStart, AMissingBodyFailsTheTaskAndStartingTwiceIsRefused) {
  // An empty std::function stands for the missing body.
  TaskRun run(true, JobMode::kCut, {});
  run.StartAndWait();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.task.State(), TaskState::kFailed);
  ExpectLines(run.Lines(), {{2, " No worker is available for this kind of task\\."}, {2, kError}},
              "no body");
  // A task may start only once, and a task without a job refuses to start.
  EXPECT_THROW(run.task.Start(), std::logic_error);
  CConversionTask orphan;
  EXPECT_THROW(orphan.Start(), std::logic_error);
}

TEST(TaskStart, ATaskCancelledBeforeItsBodyRanEndsInError) {
  bool ran = false;
  TaskRun run(true, JobMode::kCut, [&](CConversionTask&) { ran = true; });
  // Setting the state to kFailed before Start counts as a cancel: the body never runs and only the
  // closing error line is logged.
  run.task.state = TaskState::kFailed;
  run.StartAndWait();
  EXPECT_FALSE(ran);
  ExpectLines(run.Lines(), {{2, kError}}, "cancelled before start");
}

// A source deleted, rewritten or touched since the list read it fails the task before its body
// runs (nothing is written), naming every such file; unchanged sources and sources without a
// stamp let the body run.
TEST(TaskStart, SourcesChangedSinceTheyWereLoadedFailTheTaskBeforeItsBody) {
  test::TempDir dir;
  // Every source is 1000 bytes, so a rewrite to 900 bytes changes the size and a touch changes
  // only the time.
  const auto make = [&](const std::string& name) {
    test::WriteFileBytes(dir / name, std::vector<std::uint8_t>(1000, 7));
    return (dir / name).string();
  };
  enum class Change { kNone, kDeleted, kRewritten, kTouched, kNoStamp };
  // kNone and kNoStamp leave the file alone. kTouched moves the modification time 5 s back and
  // keeps the size, so the time alone must trigger the check.
  const auto apply = [](const std::string& path, Change change) {
    switch (change) {
      case Change::kDeleted:
        std::filesystem::remove(path);
        break;
      case Change::kRewritten:
        test::WriteFileBytes(path, std::vector<std::uint8_t>(900, 7));
        break;
      case Change::kTouched:  // same size, another modification time
        std::filesystem::last_write_time(
            path, std::filesystem::last_write_time(path) - std::chrono::seconds(5));
        break;
      default:
        break;
    }
  };
  const std::string kGone = "no longer exists";
  const std::string kChanged =
      "has changed since it was loaded \\(size or modification time differs\\)";
  struct Case {
    const char* name;
    bool directMode;
    JobMode jobMode;
    std::vector<Change> changes;       // one per source (a cut has one)
    std::vector<std::string> reasons;  // of the sources named, in order; empty: the body runs
  } cases[] = {
      {"cut, unchanged", true, JobMode::kCut, {Change::kNone}, {}},
      {"cut, no stamp", true, JobMode::kCut, {Change::kNoStamp}, {}},
      {"cut, deleted", true, JobMode::kCut, {Change::kDeleted}, {kGone}},
      {"cut, rewritten", true, JobMode::kCut, {Change::kRewritten}, {kChanged}},
      {"cut, touched", true, JobMode::kCut, {Change::kTouched}, {kChanged}},
      {"join, unchanged", true, JobMode::kJoin, {Change::kNone, Change::kNone}, {}},
      {"join, one deleted",
       true,
       JobMode::kJoin,
       {Change::kNone, Change::kDeleted, Change::kNone},
       {kGone}},
      {"lossy join, two changed",
       false,
       JobMode::kJoin,
       {Change::kRewritten, Change::kNone, Change::kDeleted},
       {kChanged, kGone}},
  };
  // Numbers the files across all cases, since they share one folder and a name must not be reused.
  int file = 0;
  for (const Case& c : cases) {
    bool ran = false;
    TaskRun run(c.directMode, c.jobMode, [&](CConversionTask&) { ran = true; });
    std::vector<std::string> paths;
    for (Change change : c.changes) {
      const std::string path = make("source" + std::to_string(file++) + ".mp3");
      // An empty SourceStamp means no stamp, and such a source is never checked.
      const SourceStamp stamp = change == Change::kNoStamp ? SourceStamp{} : ReadSourceStamp(path);
      // A cut has one source field, while joins (lossless or lossy) keep a list.
      if (c.jobMode == JobMode::kCut) {
        run.task.sourcePath = path;
        run.task.sourceStamp = stamp;
      } else {
        CFileToBeJoin source;
        source.path = path;
        source.stamp = stamp;
        run.task.joinSources.push_back(source);
      }
      // The change is made after the stamp was read, so the stamp describes the file as it was
      // loaded.
      apply(path, change);
      paths.push_back(path);
    }
    run.StartAndWait();
    ASSERT_TRUE(run.finished) << c.name;
    EXPECT_EQ(ran, c.reasons.empty()) << c.name;
    if (c.reasons.empty()) {
      EXPECT_EQ(run.task.State(), TaskState::kFinished) << c.name;
      continue;
    }
    EXPECT_EQ(run.task.State(), TaskState::kFailed) << c.name;
    std::vector<ExpectedLine> expected;
    std::size_t reason = 0;
    // Expected lines follow source order, and each changed source consumes the next reason. In
    // "lossy join, two changed" sources 0 and 2 are named, with kChanged then kGone.
    for (std::size_t i = 0; i < c.changes.size(); ++i) {
      if (c.changes[i] == Change::kNone || c.changes[i] == Change::kNoStamp)
        continue;
      expected.push_back({2, " Source file " + paths[i] + " " + c.reasons[reason++] +
                                 "; the task stops before writing anything\\."});
    }
    expected.push_back({2, kError});
    ExpectLines(run.Lines(), expected, c.name);
  }
}

// The rows a join left out (unreadable) are warnings of its task: it never ends "OK".
TEST(TaskStart, LeftOutSourcesAreWarningsOfTheTask) {
  TaskRun run(true, JobMode::kJoin, [](CConversionTask&) {});
  // Left-out sources turn into warning lines, and the closing line becomes "done, with warnings",
  // not "OK".
  run.task.leftOutSources = {{"/music/a.mp3", "not MPEG audio (a WAVE file of format 0x0001)"},
                             {"/music/b.mp3", "empty file (0 bytes)"}};
  run.StartAndWait();
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.task.State(), TaskState::kFinished);
  EXPECT_TRUE(run.task.HasDeviations());
  ExpectLines(run.Lines(),
              {{1,
                " /music/a\\.mp3 was left out: not MPEG audio \\(a WAVE file of format "
                "0x0001\\)\\."},
               {1, " /music/b\\.mp3 was left out: empty file \\(0 bytes\\)\\."},
               {1, " Task status: done, with warnings: .*"}},
              "left out");
}

TEST(TaskPause, HoldsWhilePausedUntilResumedOrCancelled) {
  for (bool cancel : {false, true}) {
    TaskRun run(false, JobMode::kJoin, [](CConversionTask& t) {
      // WaitWhilePaused returns true when the job resumes and false when the task is cancelled
      // while it waits.
      t.PostCell(kCellStatus, t.WaitWhilePaused() ? "resumed" : "stopped");
    });
    run.job.paused = true;
    run.task.Start();
    // 250 ms without a posted cell shows the body is held inside WaitWhilePaused and not running
    // past it.
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(run.sink.Of(Kind::kCell).empty()) << "the body must hold still";
    if (cancel)
      run.task.state.exchange(TaskState::kFailed);
    else
      run.job.paused = false;
    ASSERT_TRUE(run.sink.WaitForFinished(1));
    run.task.JoinThreads();
    const auto cells = run.sink.Of(Kind::kCell);
    ASSERT_EQ(cells.size(), 1u);
    EXPECT_EQ(cells[0].texts.at(0), cancel ? "stopped" : "resumed");
  }
}

// ReleaseBuffers clears the output tags and, only for a join, the source list; a cut keeps its
// sources. `released` makes later calls do nothing.
TEST(TaskBuffers, ReleaseRunsOnceAndKeepsCutSources) {
  for (JobMode jobMode : {JobMode::kCut, JobMode::kJoin}) {
    CJobContext job;
    job.jobMode = jobMode;
    CConversionTask task;
    task.job = &job;
    task.outputTags["ALBUM"] = "A";
    task.joinSources.resize(2);

    task.ReleaseBuffers();
    EXPECT_TRUE(task.released);
    EXPECT_TRUE(task.outputTags.empty());
    EXPECT_EQ(task.joinSources.size(), jobMode == JobMode::kJoin ? 0u : 2u);

    // A second call frees nothing.
    task.joinSources.resize(1);
    task.outputTags["ARTIST"] = "B";
    task.ReleaseBuffers();
    EXPECT_FALSE(task.joinSources.empty());
    EXPECT_EQ(task.outputTags.size(), 1u);
  }
}

TEST(TaskWaveHeader, FillsTheEncoderStreamHeader) {
  CConversionTask task;
  task.outputChannels = 2;
  task.outputSampleRate = 44100;
  std::array<std::uint8_t, 44> header{};
  // With both flags set the header declares 32-bit samples. The unknown length 0xFFFFFFFF goes
  // into the data size, and the RIFF size 36 + 0xFFFFFFFF wraps to 35 (0x23). The byte rate is
  // 44100 * 2 * 4 = 352800 (0x056220) and the block align is 8.
  task.BuildWaveHeader(header, 0xFFFFFFFFu, true, true);  // 32 bits win
  const std::array<std::uint8_t, 44> unknownLength32 = {
      'R',  'I',  'F',  'F',  0x23, 0x00, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
      ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x02, 0x00, 0x44, 0xAC, 0x00, 0x00, 0x20, 0x62,
      0x05, 0x00, 0x08, 0x00, 0x20, 0x00, 'd',  'a',  't',  'a',  0xFF, 0xFF, 0xFF, 0xFF};
  EXPECT_EQ(header, unknownLength32);

  task.outputChannels = 1;
  task.outputSampleRate = 22050;
  // For 1000 bytes of 16-bit mono at 22050 Hz: RIFF size 36 + 1000 = 1036 (0x040C), byte rate
  // 22050 * 2 = 44100 (0xAC44), block align 2.
  task.BuildWaveHeader(header, 1000, false, true);
  const std::array<std::uint8_t, 44> mono16 = {
      'R',  'I',  'F',  'F',  0x0C, 0x04, 0x00, 0x00, 'W',  'A',  'V',  'E',  'f',  'm',  't',
      ' ',  0x10, 0x00, 0x00, 0x00, 0x01, 0x00, 0x01, 0x00, 0x22, 0x56, 0x00, 0x00, 0x44, 0xAC,
      0x00, 0x00, 0x02, 0x00, 0x10, 0x00, 'd',  'a',  't',  'a',  0xE8, 0x03, 0x00, 0x00};
  EXPECT_EQ(header, mono16);

  // Without a sample size the three size fields keep what they held.
  header.fill(0xAB);
  // The RIFF size 36 + 8 = 44 and the channel count 1 are still written even without a sample
  // size.
  task.BuildWaveHeader(header, 8, false, false);
  for (int i = 28; i < 36; ++i)
    EXPECT_EQ(header[i], 0xAB) << i;
  EXPECT_EQ(header[4], 44);
  EXPECT_EQ(header[22], 1);
}

}  // namespace
}  // namespace sundrel
