// The job runner: the scheduler behind the progress window. It owns a planned job's tasks
// and their job context, starts the tasks in row order, never more than the concurrency
// allows, keeps one row of texts per task, the counters, the caption, the overall figures
// and the job's log, lets the user pause, resume and cancel, and ends the job: finish texts,
// the playlist, the end-of-job sounds, and closing itself when "Act" asks for it.
//
// Threads. The runner is the job's report sink: task threads call its ITaskEventSink methods,
// which only enqueue (reports are posted, never handled on the task's thread). Everything
// else belongs to one consumer thread - the window's thread, or the command line's loop -
// which calls Open, then ProcessEvents or WaitAndProcess again and again until Closed(), and
// the button methods. Views and ports are called on that thread only. The counters are
// atomics, so other threads may read them, but nothing else.
//
// Timing. Open arms the start timer (2 s in the window, a parameter here); once it fires
// the first tasks start; while tasks run the overall figures refresh every second. Timers
// are deadlines that ProcessEvents checks, so the consumer must call it (WaitAndProcess
// sleeps until the next report or deadline).
//
// Ending. A task ends when its finished report arrives, or when its threads turn out to
// have ended without one: the runner watches every started task's threads. Cancelling
// fails the running tasks and waits for their threads to end; no task is released while a
// thread of it still runs.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/job_figures.h"
#include "app/shell/job_row.h"
#include "app/shell/job_view.h"
#include "app/shell/log_model.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/task_events.h"

namespace sundrel {

inline constexpr const char* kCancelQuestion = "Do You Want to Cancel?";

// Texts of the two buttons.
inline constexpr const char* kButtonPause = "Pause";
inline constexpr const char* kButtonResume = "Resume";
inline constexpr const char* kButtonOpenDir = "Open Dir";
inline constexpr const char* kButtonCancel = "Cancel";
inline constexpr const char* kButtonFinish = "Finish";

// The bodies of the real program: lossless cutter, lossless joiner, lossy pipeline.
TaskBodies DefaultTaskBodies();

struct JobRunnerOptions {
  std::int64_t startDelayMs = 2000;       // from Open to the first tasks
  std::int64_t refreshIntervalMs = 1000;  // overall figures while tasks run
  // After the end, with "Act" not 0: how long "Aborting, Please Wait a Moment..." shows
  // before the runner releases the tasks and closes.
  std::int64_t closeDelayMs = 2000;
  // How often the runner looks for tasks whose threads ended without a finished report.
  std::int64_t watchIntervalMs = 100;
  unsigned logicalProcessors = 0;                // for "Concurrent" 0; 0 = the machine's count
  std::int64_t (*clock)() = nullptr;             // millisecond ticks; null = MonotonicMilliseconds
  std::optional<TaskBodies> bodies;              // null = DefaultTaskBodies()
  CLogExpansionThrottle* logThrottle = nullptr;  // null = the process-wide one
};

struct JobButton {
  std::string text;
  bool enabled = false;
  bool visible = true;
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
  // Takes the job. `view`, `signals` and `prompts` may be null; those given must outlive
  // the runner. The plan's settings snapshot (defaults when it has none) is what the tasks
  // and the runner read.
  CJobRunner(CJobPlan plan, IJobView* view = nullptr, IJobSignals* signals = nullptr,
             IPromptsPort* prompts = nullptr, JobRunnerOptions options = {});
  // A runner destroyed before it closed fails its running tasks and joins their threads.
  ~CJobRunner() override;
  CJobRunner(const CJobRunner&) = delete;
  CJobRunner& operator=(const CJobRunner&) = delete;

  // ---- consumer thread ----

  // Opening the window: the log's roots, one "  Queued" row per task, the "Pause" button
  // (hidden when the first task is lossless), the concurrency, the counters, the queue in
  // row order, the thread priority from "Pri", and the start timer. Call once.
  void Open();

  // Handles due timers and every report queued so far, in arrival order, and notices tasks
  // whose threads ended without a finished report.
  void ProcessEvents();
  // Waits until a report arrives, a timer is due, or `maxWait` has passed, then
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
  bool Cancel(bool ask = true);
  // The "Log" button.
  void ToggleLog() { log_.ToggleVisible(); }

  // ---- state (consumer thread) ----
  JobPhase phase() const { return phase_; }
  bool Closed() const { return phase_ == JobPhase::kClosed; }
  // Set when the user closed the job (Cancel, or Finish after the end); the after-done
  // action runs only when it is clear.
  bool cancelled() const { return cancelled_; }
  int jobMode() const { return context_.jobMode; }
  bool byGroups() const { return byGroups_; }
  std::size_t taskCount() const { return rows_.size(); }
  const std::vector<JobRow>& rows() const { return rows_; }
  const std::string& caption() const { return caption_; }
  const OverallFigures& overall() const { return overall_; }
  const JobButton& pauseButton() const { return pauseButton_; }
  const JobButton& cancelButton() const { return cancelButton_; }
  TaskbarState taskbarState() const { return taskbarState_; }
  int taskbarValue() const { return taskbarValue_; }  // out of 100
  const CLogModel& log() const { return log_; }
  CLogModel& log() { return log_; }
  unsigned concurrency() const { return concurrency_; }
  int threadPriority() const { return context_.threadPriority; }
  std::uint64_t jobTotalSamples() const { return jobTotalSamples_; }
  const std::string& playlistPath() const { return playlistPath_; }
  const CSettings& settings() const { return *settings_; }
  // Task of row `row`, null once released.
  const CConversionTask* task(std::size_t row) const;
  // Any thread.
  JobCounters counters() const;
  bool paused() const { return context_.paused.load(); }

  // ---- ITaskEventSink (any thread; enqueue only) ----
  void PostProgress(std::int64_t taskIndex, std::vector<std::string> record) override;
  void PostCell(std::int64_t taskIndex, int column, std::string text) override;
  void PostLog(std::int64_t taskIndex, int level, std::string line) override;
  void PostFinished(CConversionTask* task) override;

 private:
  struct Event {
    int kind = 0;  // WM_TASK_PROGRESS, WM_TASK_CELL, WM_TASK_LOG or WM_TASK_FINISHED
    std::int64_t taskIndex = 0;
    int number = 0;  // column or level
    std::vector<std::string> texts;
    CConversionTask* task = nullptr;
  };
  struct TaskSlot {
    std::unique_ptr<CConversionTask> task;
    bool started = false;
    bool ended = false;   // its end was handled (finished report or thread end)
    bool joined = false;  // its threads were joined
  };

  void Enqueue(Event event);
  std::int64_t Now() const { return clock_(); }

  void StartTimerFired();
  void StartNextTask();
  void UpdateCaption();
  void SetCaption(std::string caption);
  void RefreshOverall();
  void HandleEvent(Event& event);
  void OnTaskFinished(std::size_t row);
  void EndOfJob();
  void AppendJobPlaylist();
  void PlayEndSounds();
  void CheckEndedThreads(const std::vector<std::size_t>& threadsEnded);
  void ReleaseFinishedBuffers();
  bool AllThreadsDone() const;
  void JoinTask(TaskSlot& slot);
  void ReleaseAllTasks();
  void Close(bool cancelled);
  void SetTaskbar(TaskbarState state);
  void SetTaskbarValue(int value);
  void ChangeRunningRows(const char* status, RowIcon icon, RowColour colour);
  void RowChanged(std::size_t row);
  void ButtonsChanged();
  std::optional<std::int64_t> NextDeadline() const;

  // ---- fixed at construction ----
  JobRunnerOptions options_;
  std::int64_t (*clock_)();
  IJobView* view_;
  IJobSignals* signals_;
  IPromptsPort* prompts_;
  std::shared_ptr<const CSettings> settings_;
  bool byGroups_ = false;
  std::uint64_t jobTotalSamples_ = 0;
  std::string playlistPath_;
  std::vector<std::string> outputFolders_;

  // ---- shared with the tasks ----
  CJobContext context_;
  std::atomic<int> queuedCount_{0}, runningCount_{0}, doneCount_{0}, errorCount_{0};

  // ---- report queue (any thread, under queueMutex_) ----
  mutable std::mutex queueMutex_;
  std::condition_variable queueChanged_;
  std::deque<Event> events_;

  // ---- consumer thread ----
  std::vector<TaskSlot> slots_;
  std::vector<JobRow> rows_;
  std::deque<std::size_t> taskQueue_;  // rows not started yet, in row order
  CLogModel log_;
  JobPhase phase_ = JobPhase::kOpening;
  bool opened_ = false;
  bool cancelled_ = false;
  unsigned concurrency_ = 0;
  std::string caption_;
  OverallFigures overall_;
  JobButton pauseButton_{kButtonPause, false, true};
  JobButton cancelButton_{kButtonCancel, true, true};
  TaskbarState taskbarState_ = TaskbarState::kNone;
  int taskbarValue_ = 0;
  std::int64_t startTimerDue_ = 0;
  std::int64_t startTick_ = 0;
  std::optional<std::int64_t> refreshDue_;
  std::optional<std::int64_t> closeDue_;
  std::optional<std::int64_t> lastScrollTick_;
  std::int64_t nextWatch_ = 0;
};

}  // namespace sundrel
