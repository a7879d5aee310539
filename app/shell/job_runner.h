// The job runner: the scheduler behind the progress window. It owns a planned job's tasks
// and their job context, starts the tasks in row order, never more than the concurrency
// allows, notes their ends, lets the user pause, resume and cancel, and ends the job. Its
// parts live apart: the report queue (report_queue.h), what the window shows
// (job_view_state.h) and the end-of-job effects (job_end_effects.h).
//
// Threads. Task threads post their reports to the runner's queue, which only enqueues and,
// for a task's end, calls the wake callback (SetWake); the other reports are taken at the
// next deadline, never more than the watch interval away while a task runs. Everything else belongs
// to one consumer thread - the window's thread, or the command line's loop - which calls Open, then
// ProcessEvents whenever it was woken or the next deadline has come, until Closed(), and the button
// methods. Views and ports are called on that thread only. The counters are atomics, so
// other threads may read them, but nothing else.
//
// Timing. Open arms the start timer (2 s in the window, a parameter here); once it fires
// the first tasks start; while tasks run the overall figures refresh every second; after
// the end with "Act" set the runner closes by itself after a delay. These are deadlines
// that ProcessEvents checks: NextDeadline() tells a single-shot timer when to call it next.
// WaitAndProcess is the simple loop for front ends without an event loop of their own.
//
// Ending. A task ends when its finished report arrives, or when its threads turn out to
// have ended without one: the runner watches every started task's threads. Cancelling
// fails the running tasks and waits for their threads to end; no task is released while a
// thread of it still runs.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/after_done.h"
#include "app/shell/job_figures.h"
#include "app/shell/job_journal.h"
#include "app/shell/job_row.h"
#include "app/shell/job_view.h"
#include "app/shell/job_view_state.h"
#include "app/shell/log_model.h"
#include "app/shell/report_queue.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/task_events.h"

namespace sundrel {

inline constexpr const char* kCancelQuestion = "Do You Want to Cancel?";

// The bodies of the real program: lossless cutter, lossless joiner, lossy pipeline.
TaskBodies DefaultTaskBodies();

struct JobRunnerOptions {
  std::int64_t startDelayMs = 2000;       // from Open to the first tasks
  std::int64_t refreshIntervalMs = 1000;  // overall figures while tasks run
  // After the end, with "Act" not 0: how long "Aborting, Please Wait a Moment..." shows
  // before the runner releases the tasks and closes.
  std::int64_t closeDelayMs = 2000;
  // How often the runner looks for tasks whose threads ended without a finished report, and
  // so the longest a status cell, progress or log line waits before it is shown.
  std::int64_t watchIntervalMs = 100;
  unsigned logicalProcessors = 0;                // for "Concurrent" 0; 0 = the machine's count
  std::int64_t (*clock)() = nullptr;             // millisecond ticks; null = MonotonicMilliseconds
  std::optional<TaskBodies> bodies;              // null = DefaultTaskBodies()
  CLogExpansionThrottle* logThrottle = nullptr;  // null = the process-wide one
  // Receives the end sounds (one request when the last task has ended); null: no sounds.
  IAfterDonePort* afterDone = nullptr;
  // Where the job's journal goes (JobJournalFolder()), so that a run cut short can be
  // resumed; empty: no journal.
  std::filesystem::path journalFolder;
};

enum class JobPhase {
  kOpening,   // rows listed, start timer armed
  kRunning,   // tasks are being started; "running" set
  kEnded,     // every task has ended; waiting for "Finish"
  kAborting,  // cancelled: waiting for the running tasks' threads to end
  kClosing,   // ended with "Act" not 0: closing by itself
  kClosed,    // tasks released
};

class CJobRunner : public ITaskEventSink {
 public:
  // Takes the job. `view`, `jobSignals` and `prompts` may be null; those given must outlive
  // the runner. The plan's settings snapshot (defaults when it has none) is what the runner
  // reads; the tasks read TaskSettingsOf that snapshot.
  CJobRunner(CJobPlan plan, IJobView* view = nullptr, IJobSignals* jobSignals = nullptr,
             IPromptsPort* prompts = nullptr, JobRunnerOptions options = {});
  // A runner destroyed before it closed fails its running tasks and joins their threads.
  ~CJobRunner() override;
  CJobRunner(const CJobRunner&) = delete;
  CJobRunner& operator=(const CJobRunner&) = delete;

  // ---- consumer thread ----

  // Called on the posting thread when a task's end arrives; set it before Open. A window
  // queues one ProcessEvents call on its own thread; it must not call the runner itself.
  void SetWake(std::function<void()> wake) { reports_.SetWake(std::move(wake)); }

  // Opening the window: the log's roots, one "  Queued" row per task, the "Pause" button
  // (hidden when the first task is lossless), the concurrency, the counters, the queue in
  // row order, the thread priority from "Pri", and the start timer. Call once.
  void Open();

  // Handles due timers and every report queued so far, in arrival order, and notices tasks
  // whose threads ended without a finished report. A call made while one is under way (a
  // box it showed runs the event loop) does nothing; the outer call goes on.
  void ProcessEvents();
  // The clock's tick (milliseconds) at which ProcessEvents has work to do even when no
  // report arrives: the start timer, the overall refresh, the closing after the end, the
  // watch over task threads. Null when only a report or a button can change anything.
  std::optional<std::int64_t> NextDeadline() const;
  // The runner's clock, in the unit of NextDeadline.
  std::int64_t Now() const { return clock_(); }
  // Time until NextDeadline (0 when due), or null.
  std::optional<std::chrono::milliseconds> TimeToNextDeadline() const;
  // Waits until a task's end arrives, a timer is due, or `maxWait` has passed, then
  // ProcessEvents. Returns Closed().
  bool WaitAndProcess(std::chrono::milliseconds maxWait);
  // WaitAndProcess until the runner has closed. Returns cancelled(). With "Act" 0 a job
  // that ends waits for "Finish" (Cancel), so call this only when something will close it.
  bool RunUntilClosed();
  // WaitAndProcess until every task has ended (kEnded) or the runner has closed (it closes
  // by itself after the end when "Act" is not 0). Returns the phase reached.
  JobPhase RunUntilEnded();

  // The "Pause" button: pause, resume, or after the end "Open Dir".
  void TogglePause();
  // The "Cancel" button and the close box; "Finish" after the end. While tasks run the user
  // is asked "Do You Want to Cancel?" through the prompts port when `ask` is set (the
  // command line's interrupt cancels without asking; without a prompts port the answer is
  // Yes); No lets the job run on as it was, paused only if the user had paused it.
  // Returns true when the job is now closing or closed.
  // The question runs the event loop in a window: the job may end, or close, before the
  // answer comes; a Yes then changes nothing (false when the job has ended meanwhile).
  bool Cancel(bool ask = true);
  // The "Log" button.
  void ToggleLog() { log_.ToggleVisible(); }

  // ---- state (consumer thread) ----
  JobPhase phase() const { return phase_; }
  bool Closed() const { return phase_ == JobPhase::kClosed; }
  // Set when the user closed the job (Cancel, or Finish after the end); the after-done
  // action runs only when it is clear.
  bool cancelled() const { return cancelled_; }
  JobMode jobMode() const { return context_.jobMode; }
  bool byGroups() const { return byGroups_; }
  std::size_t taskCount() const { return slots_.size(); }
  const CJobViewState& viewState() const { return shown_; }
  const std::vector<JobRow>& rows() const { return shown_.rows(); }
  const std::string& caption() const { return shown_.caption(); }
  const OverallFigures& overall() const { return shown_.overall(); }
  const JobButton& pauseButton() const { return shown_.pauseButton(); }
  const JobButton& cancelButton() const { return shown_.cancelButton(); }
  TaskbarState taskbarState() const { return shown_.taskbarState(); }
  int taskbarValue() const { return shown_.taskbarValue(); }  // out of 100
  const CLogModel& log() const { return log_; }
  CLogModel& log() { return log_; }
  unsigned concurrency() const { return concurrency_; }
  int threadPriority() const { return context_.threadPriority; }
  std::uint64_t jobTotalSamples() const { return jobTotalSamples_; }
  const std::string& playlistPath() const { return playlistPath_; }
  // The job's end appended its outputs to playlistPath().
  bool playlistWritten() const { return playlistWritten_; }
  const CSettings& settings() const { return *settings_; }
  // Task of row `row`, null once released.
  const CConversionTask* task(std::size_t row) const;
  // Any thread.
  JobCounters counters() const;
  bool paused() const { return context_.paused.load(); }

  // ---- ITaskEventSink: the tasks' reports go to the queue (any thread) ----
  void PostProgress(std::int64_t taskIndex, ProgressRecord record) override {
    reports_.PostProgress(taskIndex, std::move(record));
  }
  void PostCell(std::int64_t taskIndex, int column, std::string text) override {
    reports_.PostCell(taskIndex, column, std::move(text));
  }
  void PostLog(std::int64_t taskIndex, LogLevel level, std::string line) override {
    reports_.PostLog(taskIndex, level, std::move(line));
  }
  void PostFinished(CConversionTask* task) override { reports_.PostFinished(task); }

 private:
  struct TaskSlot {
    std::unique_ptr<CConversionTask> task;
    bool started = false;
    bool ended = false;   // its end was handled (finished report or thread end)
    bool joined = false;  // its threads were joined
    // From its latest progress record: what its row's percent counts, and the seconds of
    // audio behind it. The overall figures add these up, never the tasks' live counters, so
    // that Overall always agrees with the rows.
    std::int64_t countedSamples = 0;
    double reportedSeconds = 0;
  };

  void StartTimerFired();
  void StartNextTask();
  void UpdateCaption();
  void SetCaption(std::string caption);
  void RefreshOverall();
  void HandleReport(TaskReport& report);
  void HandleQueuedReports();
  void OnTaskFinished(std::size_t row);
  void EndOfJob();
  void AppendPlaylist();
  void CheckEndedThreads(const std::vector<std::size_t>& threadsEnded);
  void ReleaseFinishedBuffers();
  bool AllThreadsDone() const;
  void JoinTask(TaskSlot& slot);
  void ReleaseAllTasks();
  void Close(bool cancelled);
  // The job has ended, or the user cancelled it: nothing is left to resume.
  void ForgetJournal();
  void ChangeRunningRows(const char* status, RowIcon icon, RowColour colour);
  void LogLine(std::size_t row, LogLevel level, std::string line);

  // ---- fixed at construction ----
  JobRunnerOptions options_;
  std::int64_t (*clock_)();
  IJobSignals* signals_;
  IPromptsPort* prompts_;
  std::shared_ptr<const CSettings> settings_;
  bool byGroups_ = false;
  std::uint64_t jobTotalSamples_ = 0;
  std::string playlistPath_;
  bool playlistWritten_ = false;
  std::vector<std::string> outputFolders_;
  std::shared_ptr<const CJobRecipe> recipe_;
  std::string resumedJournal_;
  std::set<std::string> resumedFolders_;  // the folders of a resumed job's kept outputs
  // Outlives the tasks, whose threads record their outputs in it.
  std::unique_ptr<CJobJournal> journal_;

  // ---- shared with the tasks ----
  CJobContext context_;
  std::atomic<int> queuedCount_{0}, runningCount_{0}, doneCount_{0}, errorCount_{0},
      warnedCount_{0};

  // ---- any thread ----
  CReportQueue reports_;

  // ---- consumer thread ----
  std::vector<TaskSlot> slots_;
  CJobViewState shown_;
  std::deque<std::size_t> taskQueue_;  // rows not started yet, in row order
  CLogModel log_;
  JobPhase phase_ = JobPhase::kOpening;
  bool opened_ = false;
  bool cancelled_ = false;
  bool processing_ = false;
  bool nestedCallSkipped_ = false;  // a call came while one was under way
  bool progressChanged_ = false;    // a progress record arrived since the overall refresh
  unsigned concurrency_ = 0;
  std::int64_t startTimerDue_ = 0;
  std::int64_t startTick_ = 0;
  std::optional<std::int64_t> refreshDue_;
  std::optional<std::int64_t> closeDue_;
  std::optional<std::int64_t> lastScrollTick_;
  std::int64_t nextWatch_ = 0;
};

}  // namespace sundrel
