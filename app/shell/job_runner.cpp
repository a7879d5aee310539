#include "app/shell/job_runner.h"

#include <algorithm>
#include <utility>

#include "engine/tasks/log_line.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/lossless_joiner.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/playlist_writer.h"
#include "engine/tasks/thread_priority.h"

namespace sundrel {

namespace {

constexpr std::int64_t kScrollIntervalMs = 10000;
constexpr int kBeepFrequencyHz = 800;
constexpr int kBeepDurationMs = 500;
constexpr int kMaxBeepSeconds = 60;
constexpr const char* kPlaylistErrorFormat = "Cannot write the playlist %s";
// A path with a line break would read as two playlist entries: such outputs are left out.
constexpr const char* kPlaylistSkippedFormat =
    "Outputs left out of the playlist %s (their paths hold a line break): ";

std::string FormatText(const char* format, const std::string& argument) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, argument);
  return text;
}

}  // namespace

TaskBodies DefaultTaskBodies() {
  TaskBodies bodies;
  RegisterLosslessCut(bodies);
  RegisterLosslessJoin(bodies);
  bodies.lossyDecode = &RunLossyJoin;
  return bodies;
}

CJobRunner::CJobRunner(CJobPlan plan, IJobView* view, IJobSignals* signals, IPromptsPort* prompts,
                       JobRunnerOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &MonotonicMilliseconds),
      view_(view),
      signals_(signals),
      prompts_(prompts),
      settings_(plan.settings ? plan.settings : std::make_shared<const CSettings>()),
      byGroups_(plan.byGroups),
      jobTotalSamples_(plan.jobTotalSamples),
      playlistPath_(std::move(plan.playlistPath)),
      outputFolders_(std::move(plan.outputFolders)),
      log_(clock_, options_.logThrottle) {
  context_.jobMode = plan.jobMode;
  context_.events = this;
  context_.settings = settings_;
  context_.bodies = options_.bodies ? *options_.bodies : DefaultTaskBodies();
  context_.clock = clock_;

  for (auto& task : plan.tasks) {
    if (!task)
      continue;
    // A task's row and its reports' index are one number, whatever the builder wrote.
    task->taskIndex = static_cast<std::int64_t>(slots_.size());
    task->job = &context_;
    slots_.push_back({std::move(task)});
  }
  rows_.resize(slots_.size());
}

CJobRunner::~CJobRunner() {
  if (phase_ == JobPhase::kClosed)
    return;
  // Nobody will handle the reports any more: stop every task and wait for its threads, which
  // still post to this object until they end.
  context_.running.store(false);
  context_.paused.store(false);
  for (TaskSlot& slot : slots_) {
    if (!slot.task)
      continue;
    int expected = kTaskRunning;
    slot.task->state.compare_exchange_strong(expected, kTaskFailed);
  }
  for (TaskSlot& slot : slots_) {
    if (slot.task)
      slot.task->JoinThreads();
  }
}

const CConversionTask* CJobRunner::task(std::size_t row) const {
  return row < slots_.size() ? slots_[row].task.get() : nullptr;
}

JobCounters CJobRunner::counters() const {
  return {queuedCount_.load(), runningCount_.load(), doneCount_.load(), errorCount_.load()};
}

// ---- opening ----

void CJobRunner::Open() {
  if (opened_)
    return;
  opened_ = true;
  const std::size_t count = slots_.size();

  // A folder that cannot be made is not reported here: the task that writes into it fails
  // with its own log line.
  for (const std::string& folder : outputFolders_)
    CreateOutputFolder(folder);

  log_.Reset(count);
  for (std::size_t row = 0; row < count; ++row) {
    const CConversionTask& task = *slots_[row].task;
    JobRow& shown = rows_[row];
    shown.source = task.sourcePath;
    shown.destination =
        context_.jobMode == kJobModeCut ? InitialCutDestination(task.outputPath) : task.outputPath;
  }
  // Lossless bodies do not hold still while the job is paused, so lossless jobs offer no
  // pause.
  if (count > 0 && slots_.front().task->directMode)
    pauseButton_.visible = false;

  SetTaskbar(TaskbarState::kNormal);
  concurrency_ =
      ComputeConcurrency(*settings_, context_.jobMode, count, options_.logicalProcessors);
  queuedCount_.store(static_cast<int>(count));
  runningCount_.store(0);
  doneCount_.store(0);
  errorCount_.store(0);
  for (std::size_t row = 0; row < count; ++row)
    taskQueue_.push_back(row);
  context_.threadPriority = ThreadPriorityFromSetting(settings_->pri);
  startTimerDue_ = Now() + std::max<std::int64_t>(options_.startDelayMs, 0);

  for (std::size_t row = 0; row < count; ++row)
    RowChanged(row);
  UpdateCaption();
  ButtonsChanged();
}

// ---- the consumer loop ----

void CJobRunner::Enqueue(Event event) {
  {
    std::lock_guard lock(queueMutex_);
    events_.push_back(std::move(event));
  }
  queueChanged_.notify_one();
}

void CJobRunner::PostProgress(std::int64_t taskIndex, std::vector<std::string> record) {
  Enqueue({WM_TASK_PROGRESS, taskIndex, 0, std::move(record), nullptr});
}

void CJobRunner::PostCell(std::int64_t taskIndex, int column, std::string text) {
  Enqueue({WM_TASK_CELL, taskIndex, column, {std::move(text)}, nullptr});
}

void CJobRunner::PostLog(std::int64_t taskIndex, int level, std::string line) {
  Enqueue({WM_TASK_LOG, taskIndex, level, {std::move(line)}, nullptr});
}

void CJobRunner::PostFinished(CConversionTask* task) {
  Enqueue({WM_TASK_FINISHED, 0, 0, {}, task});
}

void CJobRunner::ProcessEvents() {
  if (!opened_ || phase_ == JobPhase::kClosed)
    return;

  // Tasks whose threads have ended, noted before the queue is read: a thread posts its
  // finished report before it ends, so for these the report, if any, is in the queue now.
  std::vector<std::size_t> threadsEnded;
  const std::int64_t now = Now();
  if (now >= nextWatch_) {
    nextWatch_ = now + std::max<std::int64_t>(options_.watchIntervalMs, 1);
    for (std::size_t row = 0; row < slots_.size(); ++row) {
      const TaskSlot& slot = slots_[row];
      if (slot.started && !slot.ended && slot.task && slot.task->ThreadsDone())
        threadsEnded.push_back(row);
    }
  }

  std::deque<Event> batch;
  {
    std::lock_guard lock(queueMutex_);
    batch.swap(events_);
  }
  for (Event& event : batch)
    HandleEvent(event);
  CheckEndedThreads(threadsEnded);

  if (phase_ == JobPhase::kOpening && Now() >= startTimerDue_)
    StartTimerFired();
  if (phase_ == JobPhase::kRunning && refreshDue_ && Now() >= *refreshDue_) {
    if (!context_.paused.load())
      RefreshOverall();
    refreshDue_ = Now() + std::max<std::int64_t>(options_.refreshIntervalMs, 1);
  }
  ReleaseFinishedBuffers();

  if (phase_ == JobPhase::kAborting && AllThreadsDone())
    Close(true);
  else if (phase_ == JobPhase::kClosing && closeDue_ && Now() >= *closeDue_ && AllThreadsDone())
    Close(false);
}

std::optional<std::int64_t> CJobRunner::NextDeadline() const {
  std::optional<std::int64_t> next;
  auto consider = [&next](std::int64_t due) { next = next ? std::min(*next, due) : due; };
  switch (phase_) {
    case JobPhase::kOpening:
      consider(startTimerDue_);
      break;
    case JobPhase::kRunning:
      if (refreshDue_)
        consider(*refreshDue_);
      break;
    case JobPhase::kClosing:
      if (closeDue_)
        consider(*closeDue_);
      break;
    default:
      break;
  }
  const bool watching = std::any_of(slots_.begin(), slots_.end(), [](const TaskSlot& slot) {
    return (slot.started && !slot.ended) || (slot.task && !slot.task->ThreadsDone());
  });
  if (watching)
    consider(nextWatch_);
  return next;
}

bool CJobRunner::WaitAndProcess(std::chrono::milliseconds maxWait) {
  if (Closed())
    return true;
  std::chrono::milliseconds wait = std::max(maxWait, std::chrono::milliseconds(0));
  if (const auto due = NextDeadline())
    wait = std::min(wait, std::chrono::milliseconds(std::max<std::int64_t>(*due - Now(), 0)));
  {
    std::unique_lock lock(queueMutex_);
    queueChanged_.wait_for(lock, wait, [this] { return !events_.empty(); });
  }
  ProcessEvents();
  return Closed();
}

bool CJobRunner::RunUntilClosed() {
  if (!opened_)
    Open();
  while (!WaitAndProcess(std::chrono::milliseconds(1000))) {
  }
  return cancelled_;
}

JobPhase CJobRunner::RunUntilEnded() {
  if (!opened_)
    Open();
  while (phase_ != JobPhase::kEnded && !WaitAndProcess(std::chrono::milliseconds(1000))) {
  }
  return phase_;
}

// ---- starting tasks ----

void CJobRunner::StartTimerFired() {
  phase_ = JobPhase::kRunning;
  context_.running.store(true);
  startTick_ = Now();
  for (unsigned i = 0; i < concurrency_ && phase_ == JobPhase::kRunning; ++i)
    StartNextTask();
  pauseButton_.enabled = true;
  ButtonsChanged();
  refreshDue_ = Now() + std::max<std::int64_t>(options_.refreshIntervalMs, 1);
  if (slots_.empty())
    EndOfJob();
}

void CJobRunner::StartNextTask() {
  if (phase_ != JobPhase::kRunning || taskQueue_.empty()) {
    UpdateCaption();
    return;
  }
  const std::size_t row = taskQueue_.front();
  taskQueue_.pop_front();

  const std::int64_t now = Now();
  if (!lastScrollTick_) {
    lastScrollTick_ = now;
  } else if (now - *lastScrollTick_ > kScrollIntervalMs) {
    lastScrollTick_ = now;
    if (view_)
      view_->OnScrollToRow(row, false);
  }

  rows_[row].icon = RowIcon::kRunning;
  ++runningCount_;
  --queuedCount_;
  TaskSlot& slot = slots_[row];
  slot.started = true;
  // A task that cannot start fails at once and reports its end like any other.
  slot.task->Start();
  RowChanged(row);
  UpdateCaption();
}

// ---- reports ----

void CJobRunner::HandleEvent(Event& event) {
  if (event.kind == WM_TASK_FINISHED) {
    if (!event.task)
      return;
    const auto row = static_cast<std::size_t>(event.task->taskIndex);
    if (row >= slots_.size() || slots_[row].task.get() != event.task || slots_[row].ended)
      return;
    slots_[row].ended = true;
    OnTaskFinished(row);
    return;
  }
  // Reports name their task by row; one outside the job is dropped.
  if (event.taskIndex < 0 || static_cast<std::uint64_t>(event.taskIndex) >= rows_.size())
    return;
  const auto row = static_cast<std::size_t>(event.taskIndex);
  switch (event.kind) {
    case WM_TASK_PROGRESS: {
      JobRow& shown = rows_[row];
      for (std::size_t k = 0; k < event.texts.size() && k < 4; ++k)
        shown.SetText(kColumnProgress + static_cast<int>(k), std::move(event.texts[k]));
      RowChanged(row);
      break;
    }
    case WM_TASK_CELL:
      if (!event.texts.empty() && rows_[row].SetText(event.number, std::move(event.texts[0])))
        RowChanged(row);
      break;
    case WM_TASK_LOG: {
      const LogLineOutcome outcome =
          log_.AddLine(row, event.number, event.texts.empty() ? "" : std::move(event.texts[0]));
      if (outcome.accepted && view_)
        view_->OnLogLine(outcome);
      break;
    }
    default:
      break;
  }
}

void CJobRunner::CheckEndedThreads(const std::vector<std::size_t>& threadsEnded) {
  for (const std::size_t row : threadsEnded) {
    TaskSlot& slot = slots_[row];
    if (slot.ended || !slot.task)
      continue;
    // The threads ended and no finished report came: the task ends here, failed unless it
    // had finished.
    CConversionTask& task = *slot.task;
    const int state = task.State();
    if (state != kTaskFinished && state != kTaskFailed)
      task.Fail();
    if (!task.BodyEnded()) {
      const LogLineOutcome outcome =
          log_.AddLine(row, kLogError, FormatLogLine(kErrorStatusFormat));
      if (outcome.accepted && view_)
        view_->OnLogLine(outcome);
    }
    slot.ended = true;
    OnTaskFinished(row);
  }
}

void CJobRunner::OnTaskFinished(std::size_t row) {
  const CConversionTask& task = *slots_[row].task;
  JobRow& shown = rows_[row];
  --runningCount_;
  if (task.State() == kTaskFinished) {
    shown.icon = RowIcon::kDone;
    shown.status = kStatusDone;
    shown.barColour = kBarDoneColour;
    ++doneCount_;
  } else {
    shown.icon = RowIcon::kError;
    shown.status = kStatusError;
    shown.barColour = kBarErrorColour;
    ++errorCount_;
    SetTaskbar(TaskbarState::kError);
  }
  RowChanged(row);

  // Aborting or closing: the rows follow, the caption keeps its text.
  if (phase_ != JobPhase::kRunning)
    return;
  if (static_cast<std::size_t>(doneCount_.load() + errorCount_.load()) < slots_.size())
    StartNextTask();  // a finished task frees exactly one slot
  else
    EndOfJob();
}

// ---- the end ----

void CJobRunner::EndOfJob() {
  phase_ = JobPhase::kEnded;
  context_.running.store(false);
  if (!context_.paused.load())
    RefreshOverall();
  refreshDue_.reset();

  overall_.done = "100.00%";
  overall_.percent = 100;
  overall_.eta = kZeroClock;
  if (view_)
    view_->OnOverallChanged();

  pauseButton_.text = kButtonOpenDir;
  pauseButton_.enabled = context_.jobMode == kJobModeCut ? settings_->cutSameAsSrc == 0
                                                         : (settings_->joiAskMe != 0 || byGroups_);
  pauseButton_.visible = true;
  cancelButton_.text = kButtonFinish;
  ButtonsChanged();
  if (view_ && !rows_.empty())
    view_->OnScrollToRow(rows_.size() - 1, true);

  if (context_.jobMode == kJobModeCut && !playlistPath_.empty())
    AppendJobPlaylist();

  if (errorCount_.load() > 0) {
    UpdateCaption();
  } else {
    SetTaskbarValue(100);
    SetCaption(context_.jobMode == kJobModeCut ? kCaptionFinishedCutting : kCaptionFinishedJoining);
  }
  PlayEndSounds();
  if (view_)
    view_->OnJobEnded();

  if (settings_->act == 0)
    return;  // the window waits for "Finish"

  // The after-done action follows once the window has closed by itself.
  phase_ = JobPhase::kClosing;
  cancelButton_.enabled = false;
  ButtonsChanged();
  SetCaption(kCaptionAborting);
  for (TaskSlot& slot : slots_) {
    int expected = kTaskRunning;
    slot.task->state.compare_exchange_strong(expected, kTaskFinished);
  }
  closeDue_ = Now() + std::max<std::int64_t>(options_.closeDelayMs, 0);
}

void CJobRunner::AppendJobPlaylist() {
  // Every task has posted its end: what it wrote is visible here.
  std::vector<const CConversionTask*> tasks;
  tasks.reserve(slots_.size());
  for (const TaskSlot& slot : slots_)
    tasks.push_back(slot.task.get());
  const PlaylistAppendResult result = AppendPlaylist(tasks, playlistPath_);
  if (!prompts_)
    return;
  if (!result.written)
    prompts_->ShowMessage(FormatText(kPlaylistErrorFormat, playlistPath_), "Error",
                          MessageIcon::kError);
  else if (result.skipped != 0)
    prompts_->ShowMessage(
        FormatText(kPlaylistSkippedFormat, playlistPath_) + std::to_string(result.skipped),
        "Warning", MessageIcon::kWarning);
}

void CJobRunner::PlayEndSounds() {
  if (!signals_)
    return;
  if (settings_->play)
    signals_->PlayInformationSound();
  const int seconds = std::clamp<int>(settings_->beep, 0, kMaxBeepSeconds);
  for (int i = 0; i < 2 * seconds; ++i)
    signals_->Beep(kBeepFrequencyHz, kBeepDurationMs);
}

void CJobRunner::ReleaseFinishedBuffers() {
  for (TaskSlot& slot : slots_) {
    if (!slot.ended || slot.joined || !slot.task || !slot.task->ThreadsDone())
      continue;
    JoinTask(slot);
    // Finished lossy tasks give their rings back while the job goes on.
    if (slot.task->State() == kTaskFinished && !slot.task->directMode)
      slot.task->ReleaseBuffers();
  }
}

bool CJobRunner::AllThreadsDone() const {
  return std::all_of(slots_.begin(), slots_.end(),
                     [](const TaskSlot& slot) { return !slot.task || slot.task->ThreadsDone(); });
}

void CJobRunner::JoinTask(TaskSlot& slot) {
  slot.task->JoinThreads();
  slot.joined = true;
}

void CJobRunner::ReleaseAllTasks() {
  for (TaskSlot& slot : slots_) {
    if (!slot.task)
      continue;
    JoinTask(slot);
    slot.task->ReleaseBuffers();
    slot.task.reset();
  }
}

void CJobRunner::Close(bool cancelled) {
  // Every thread has ended: what is still queued is the last of the reports.
  std::deque<Event> batch;
  {
    std::lock_guard lock(queueMutex_);
    batch.swap(events_);
  }
  for (Event& event : batch)
    HandleEvent(event);

  cancelled_ = cancelled;
  context_.running.store(false);
  ReleaseAllTasks();
  phase_ = JobPhase::kClosed;
  closeDue_.reset();
  refreshDue_.reset();
  SetTaskbar(TaskbarState::kNone);
  if (view_)
    view_->OnClosed(cancelled);
}

// ---- buttons ----

void CJobRunner::TogglePause() {
  if (phase_ != JobPhase::kRunning) {
    if ((phase_ == JobPhase::kEnded || phase_ == JobPhase::kClosing) && pauseButton_.enabled &&
        signals_)
      signals_->OpenFolder(context_.jobMode == kJobModeCut ? settings_->cutDesDir
                                                           : settings_->joiDesDir);
    return;
  }
  if (!pauseButton_.enabled || !pauseButton_.visible)
    return;
  if (!context_.paused.load()) {
    context_.paused.store(true);
    pauseButton_.text = kButtonResume;
    SetTaskbar(TaskbarState::kPaused);
    ChangeRunningRows(kStatusPaused, RowIcon::kPaused, kBarPausedColour);
  } else {
    context_.paused.store(false);
    pauseButton_.text = kButtonPause;
    SetTaskbar(TaskbarState::kNormal);
    ChangeRunningRows(context_.jobMode == kJobModeCut ? kStatusCutting : kStatusJoining,
                      RowIcon::kRunning, kBarRunningColour);
  }
  ButtonsChanged();
}

void CJobRunner::ChangeRunningRows(const char* status, RowIcon icon, RowColour colour) {
  for (std::size_t row = 0; row < slots_.size(); ++row) {
    const TaskSlot& slot = slots_[row];
    if (!slot.started || slot.ended || !slot.task->IsRunning())
      continue;
    rows_[row].status = status;
    rows_[row].icon = icon;
    rows_[row].barColour = colour;
    RowChanged(row);
  }
}

bool CJobRunner::Cancel(bool ask) {
  switch (phase_) {
    case JobPhase::kClosed:
    case JobPhase::kAborting:
    case JobPhase::kClosing:
      return true;
    case JobPhase::kOpening:
    case JobPhase::kEnded:
      // Nothing runs: close at once ("Finish" after the end).
      Close(true);
      return true;
    case JobPhase::kRunning:
      break;
  }

  // Tasks hold still while the question is open.
  const bool wasPaused = context_.paused.exchange(true);
  if (ask && prompts_ && !prompts_->AskYesNo(kCancelQuestion, "Sundrel", MessageIcon::kNone)) {
    // No: the job goes on as it was, paused only if the user had paused it.
    context_.paused.store(wasPaused);
    return false;
  }

  SetCaption(kCaptionAborting);
  SetTaskbar(TaskbarState::kIndeterminate);
  context_.running.store(false);
  phase_ = JobPhase::kAborting;
  pauseButton_.enabled = false;
  cancelButton_.enabled = false;
  ButtonsChanged();
  for (TaskSlot& slot : slots_) {
    int expected = kTaskRunning;
    slot.task->state.compare_exchange_strong(expected, kTaskFailed);
  }
  // Failed tasks no longer hold still anyway; clearing the flag makes sure no wait on it
  // outlives the job.
  context_.paused.store(false);
  return true;
}

// ---- texts and notifications ----

void CJobRunner::UpdateCaption() {
  SetCaption(JobCaption(context_.jobMode, counters()));
}

void CJobRunner::SetCaption(std::string caption) {
  if (caption == caption_)
    return;
  caption_ = std::move(caption);
  if (view_)
    view_->OnCaptionChanged(caption_);
}

void CJobRunner::RefreshOverall() {
  const CJobContext::Totals totals = context_.ReadTotals();
  overall_ = ComputeOverall(totals.processedSamples, totals.processedSeconds, jobTotalSamples_,
                            Now() - startTick_, overall_.eta);
  if (view_)
    view_->OnOverallChanged();
  SetTaskbarValue(static_cast<int>(overall_.percent));
}

void CJobRunner::SetTaskbar(TaskbarState state) {
  if (taskbarState_ == state)
    return;
  taskbarState_ = state;
  if (view_)
    view_->OnTaskbarChanged();
}

void CJobRunner::SetTaskbarValue(int value) {
  if (taskbarValue_ == value)
    return;
  taskbarValue_ = value;
  if (view_)
    view_->OnTaskbarChanged();
}

void CJobRunner::RowChanged(std::size_t row) {
  if (view_)
    view_->OnRowChanged(row);
}

void CJobRunner::ButtonsChanged() {
  if (view_)
    view_->OnButtonsChanged();
}

}  // namespace sundrel
