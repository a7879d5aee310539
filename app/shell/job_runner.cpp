#include "app/shell/job_runner.h"

#include <algorithm>
#include <utility>

#include "app/jobs/task_settings_of.h"
#include "app/shell/job_end_effects.h"
#include "engine/tasks/log_line.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/lossless_joiner.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/progress_record.h"
#include "engine/tasks/staged_output.h"
#include "engine/tasks/thread_priority.h"

namespace sundrel {

namespace {

constexpr std::int64_t kScrollIntervalMs = 10000;

}  // namespace

TaskBodies DefaultTaskBodies() {
  TaskBodies bodies;
  RegisterLosslessCut(bodies);
  RegisterLosslessJoin(bodies);
  bodies.lossyDecode = &RunLossyJoin;
  return bodies;
}

CJobRunner::CJobRunner(CJobPlan plan, IJobView* view, IJobSignals* jobSignals,
                       IPromptsPort* prompts, JobRunnerOptions options)
    : options_(std::move(options)),
      clock_(options_.clock ? options_.clock : &MonotonicMilliseconds),
      signals_(jobSignals),
      prompts_(prompts),
      settings_(plan.settings ? plan.settings : std::make_shared<const CSettings>()),
      byGroups_(plan.byGroups),
      playlistPath_(std::move(plan.playlistPath)),
      outputFolders_(std::move(plan.outputFolders)),
      recipe_(std::move(plan.recipe)),
      resumedJournal_(std::move(plan.resumedJournal)),
      shown_(view, 0),
      log_(clock_, options_.logThrottle) {
  context_.jobMode = plan.jobMode;
  context_.events = this;
  context_.settings = std::make_shared<const CTaskSettings>(TaskSettingsOf(*settings_));
  context_.bodies = options_.bodies ? *options_.bodies : DefaultTaskBodies();
  context_.clock = clock_;
  context_.outputClaims.SetKept(plan.keptOutputs);
  for (const PublishedOutput& kept : plan.keptOutputs)
    resumedFolders_.insert(OutputFolderOf(kept.path));

  for (auto& task : plan.tasks) {
    if (!task)
      continue;
    // A task's row and its reports' index are one number, whatever the builder wrote.
    task->taskIndex = static_cast<std::int64_t>(slots_.size());
    task->job = &context_;
    // The overall percent weighs each row's percent by its task's total.
    jobTotalSamples_ += static_cast<std::uint64_t>(std::max<std::int64_t>(task->totalSamples, 0));
    slots_.push_back({std::move(task)});
  }
  shown_ = CJobViewState(view, slots_.size());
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
    TaskState expected = TaskState::kRunning;
    slot.task->state.compare_exchange_strong(expected, TaskState::kFailed);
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
  return {queuedCount_.load(), runningCount_.load(), doneCount_.load(), errorCount_.load(),
          warnedCount_.load()};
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
  // What the interrupted run left half-written goes now, also where no output is made
  // again (a kept join's cue sheet).
  if (!resumedJournal_.empty()) {
    for (const std::string& folder : outputFolders_)
      resumedFolders_.insert(folder);
    for (const std::string& folder : resumedFolders_)
      RemoveLeftoverTemporaries(folder);
  }
  // Without a journal the job runs all the same: it only could not be resumed.
  if (recipe_ && !options_.journalFolder.empty()) {
    std::string error;
    journal_ = resumedJournal_.empty()
                   ? CJobJournal::Begin(options_.journalFolder, *recipe_, outputFolders_, error)
                   : CJobJournal::Adopt(resumedJournal_, error);
    if (journal_) {
      CJobJournal* journal = journal_.get();
      context_.outputClaims.SetPublishObserver(
          [journal](const PublishedOutput& output) { journal->RecordOutput(output); });
    }
  }

  std::vector<std::string> sources;
  sources.reserve(count);
  // A cut's task is known by the file it cuts, a join's by the file it makes.
  for (const TaskSlot& slot : slots_) {
    if (!slot.task)
      sources.emplace_back();
    else
      sources.push_back(context_.jobMode == JobMode::kJoin ? slot.task->outputPath
                                                           : slot.task->sourcePath);
  }
  log_.Reset(count, sources);
  for (std::size_t row = 0; row < count; ++row) {
    const CConversionTask& task = *slots_[row].task;
    JobRow& shown = shown_.Row(row);
    shown.source = task.sourcePath;
    shown.destination = context_.jobMode == JobMode::kCut ? InitialCutDestination(task.outputPath)
                                                          : task.outputPath;
  }
  // Lossless bodies do not hold still while the job is paused, so lossless jobs offer no
  // pause.
  if (count > 0 && slots_.front().task->directMode)
    shown_.PauseButton().visible = false;

  shown_.SetTaskbar(TaskbarState::kNormal);
  concurrency_ =
      ComputeConcurrency(*settings_, context_.jobMode, count, options_.logicalProcessors);
  queuedCount_.store(static_cast<int>(count));
  runningCount_.store(0);
  doneCount_.store(0);
  errorCount_.store(0);
  warnedCount_.store(0);
  for (std::size_t row = 0; row < count; ++row)
    taskQueue_.push_back(row);
  context_.threadPriority = ThreadPriorityFromSetting(settings_->threadPriority);
  startTimerDue_ = Now() + std::max<std::int64_t>(options_.startDelayMs, 0);

  for (std::size_t row = 0; row < count; ++row)
    shown_.RowChanged(row);
  UpdateCaption();
  shown_.ButtonsChanged();
}

// ---- the consumer loop ----

void CJobRunner::ProcessEvents() {
  if (processing_)
    nestedCallSkipped_ = true;
  if (!opened_ || phase_ == JobPhase::kClosed || processing_)
    return;
  processing_ = true;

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

  HandleQueuedReports();
  CheckEndedThreads(threadsEnded);
  // Overall moves with the rows, not a second later.
  if (progressChanged_ && phase_ == JobPhase::kRunning && !context_.paused.load())
    RefreshOverall();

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
  processing_ = false;
  // Reports that arrived while a box held this call open were not taken by the nested
  // call, and the queue wakes only when it turns non-empty.
  if (nestedCallSkipped_) {
    nestedCallSkipped_ = false;
    reports_.WakeIfPending();
  }
}

void CJobRunner::HandleQueuedReports() {
  std::deque<TaskReport> batch = reports_.TakeAll();
  for (TaskReport& report : batch)
    HandleReport(report);
}

std::optional<std::int64_t> CJobRunner::NextDeadline() const {
  std::optional<std::int64_t> next;
  if (!opened_ || phase_ == JobPhase::kClosed)
    return next;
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

std::optional<std::chrono::milliseconds> CJobRunner::TimeToNextDeadline() const {
  const auto due = NextDeadline();
  if (!due)
    return std::nullopt;
  return std::chrono::milliseconds(std::max<std::int64_t>(*due - Now(), 0));
}

bool CJobRunner::WaitAndProcess(std::chrono::milliseconds maxWait) {
  if (Closed())
    return true;
  std::chrono::milliseconds wait = std::max(maxWait, std::chrono::milliseconds(0));
  if (const auto due = TimeToNextDeadline())
    wait = std::min(wait, *due);
  reports_.WaitFor(wait);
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
  shown_.PauseButton().enabled = true;
  shown_.ButtonsChanged();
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
    shown_.ScrollToRow(row, false);
  }

  shown_.Row(row).icon = RowIcon::kRunning;
  ++runningCount_;
  --queuedCount_;
  TaskSlot& slot = slots_[row];
  slot.started = true;
  // A task that cannot start fails at once and reports its end like any other.
  slot.task->Start();
  shown_.RowChanged(row);
  UpdateCaption();
}

// ---- reports ----

void CJobRunner::HandleReport(TaskReport& report) {
  if (report.kind == ReportKind::kFinished) {
    if (!report.task)
      return;
    const auto row = static_cast<std::size_t>(report.task->taskIndex);
    if (row >= slots_.size() || slots_[row].task.get() != report.task || slots_[row].ended)
      return;
    slots_[row].ended = true;
    OnTaskFinished(row);
    return;
  }
  // Reports name their task by row; one outside the job is dropped.
  if (report.taskIndex < 0 || static_cast<std::uint64_t>(report.taskIndex) >= slots_.size())
    return;
  const auto row = static_cast<std::size_t>(report.taskIndex);
  switch (report.kind) {
    case ReportKind::kProgress: {
      TaskSlot& slot = slots_[row];
      if (slot.task) {
        slot.countedSamples =
            CountedSamples(report.processedSamples, slot.task->totalSamples, report.done);
        slot.reportedSeconds = report.processedSeconds;
        progressChanged_ = true;
      }
      JobRow& shown = shown_.Row(row);
      for (std::size_t k = 0; k < report.texts.size() && k < 4; ++k)
        shown.SetText(kColumnProgress + static_cast<int>(k), std::move(report.texts[k]));
      shown_.RowChanged(row);
      break;
    }
    case ReportKind::kCell:
      if (!report.texts.empty() &&
          shown_.Row(row).SetText(report.column, std::move(report.texts[0])))
        shown_.RowChanged(row);
      break;
    case ReportKind::kLog:
      LogLine(row, report.level, report.texts.empty() ? "" : std::move(report.texts[0]));
      break;
    case ReportKind::kFinished:
      break;
  }
}

void CJobRunner::LogLine(std::size_t row, LogLevel level, std::string line) {
  shown_.LogLine(log_.AddLine(row, level, std::move(line)));
}

void CJobRunner::CheckEndedThreads(const std::vector<std::size_t>& threadsEnded) {
  for (const std::size_t row : threadsEnded) {
    TaskSlot& slot = slots_[row];
    if (slot.ended || !slot.task)
      continue;
    // The threads ended and no finished report came: the task ends here, failed unless it
    // had finished.
    CConversionTask& task = *slot.task;
    const TaskState state = task.State();
    if (state != TaskState::kFinished && state != TaskState::kFailed)
      task.Fail();
    if (!task.BodyEnded())
      LogLine(row, LogLevel::kError, FormatLogLine(kErrorStatusFormat));
    slot.ended = true;
    OnTaskFinished(row);
  }
}

void CJobRunner::OnTaskFinished(std::size_t row) {
  const CConversionTask& task = *slots_[row].task;
  --runningCount_;
  if (task.State() == TaskState::kFinished) {
    ++doneCount_;
    if (task.HasDeviations())
      ++warnedCount_;
    shown_.SetRowState(row, kStatusDone, RowIcon::kDone, kBarDoneColour);
  } else {
    ++errorCount_;
    shown_.SetRowState(row, kStatusError, RowIcon::kError, kBarErrorColour);
    shown_.SetTaskbar(TaskbarState::kError);
  }

  // Aborting or closing: the rows follow, the caption keeps its text.
  if (phase_ != JobPhase::kRunning)
    return;
  if (static_cast<std::size_t>(doneCount_.load() + errorCount_.load()) < slots_.size())
    StartNextTask();  // a finished task frees exactly one slot
  else
    EndOfJob();
}

// ---- the end ----

void CJobRunner::ForgetJournal() {
  if (journal_)
    journal_->Remove();
}

void CJobRunner::EndOfJob() {
  phase_ = JobPhase::kEnded;
  ForgetJournal();
  context_.running.store(false);
  if (!context_.paused.load())
    RefreshOverall();
  refreshDue_.reset();

  OverallFigures figures = shown_.overall();
  // A job with failed tasks did not do all its work: the figures keep what was done.
  if (errorCount_.load() == 0) {
    figures.done = "100.00%";
    figures.percent = 100;
  }
  figures.eta = kZeroClock;
  shown_.SetOverall(std::move(figures));

  JobButton& pause = shown_.PauseButton();
  pause.text = kButtonOpenDir;
  pause.enabled = context_.jobMode == JobMode::kCut
                      ? settings_->cutBesideSource == 0
                      : (settings_->joinUseDefaultName != 0 || byGroups_);
  pause.visible = true;
  shown_.CancelButton().text = kButtonFinish;
  shown_.ButtonsChanged();
  if (!slots_.empty())
    shown_.ScrollToRow(slots_.size() - 1, true);

  if (context_.jobMode == JobMode::kCut && !playlistPath_.empty())
    AppendPlaylist();

  if (errorCount_.load() > 0 || warnedCount_.load() > 0) {
    // A job that failed or left something out says so in its caption, never "finished".
    UpdateCaption();
  } else {
    shown_.SetTaskbarValue(100);
    SetCaption(context_.jobMode == JobMode::kCut ? kCaptionFinishedCutting
                                                 : kCaptionFinishedJoining);
  }
  if (options_.afterDone)
    RequestEndSounds(*settings_, *options_.afterDone);
  shown_.JobEnded();

  if (settings_->afterDoneAction == 0)
    return;  // the window waits for "Finish"

  // The after-done action follows once the window has closed by itself.
  phase_ = JobPhase::kClosing;
  shown_.CancelButton().enabled = false;
  shown_.ButtonsChanged();
  SetCaption(kCaptionAborting);
  for (TaskSlot& slot : slots_) {
    TaskState expected = TaskState::kRunning;
    slot.task->state.compare_exchange_strong(expected, TaskState::kFinished);
  }
  closeDue_ = Now() + std::max<std::int64_t>(options_.closeDelayMs, 0);
}

void CJobRunner::AppendPlaylist() {
  // Every task has posted its end: what it wrote is visible here.
  std::vector<const CConversionTask*> tasks;
  tasks.reserve(slots_.size());
  for (const TaskSlot& slot : slots_)
    tasks.push_back(slot.task.get());
  playlistWritten_ = AppendJobPlaylist(tasks, playlistPath_, prompts_);
}

void CJobRunner::ReleaseFinishedBuffers() {
  for (TaskSlot& slot : slots_) {
    if (!slot.ended || slot.joined || !slot.task || !slot.task->ThreadsDone())
      continue;
    JoinTask(slot);
    // Finished lossy tasks give their rings back while the job goes on.
    if (slot.task->State() == TaskState::kFinished && !slot.task->directMode)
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
  HandleQueuedReports();

  cancelled_ = cancelled;
  context_.running.store(false);
  ReleaseAllTasks();
  phase_ = JobPhase::kClosed;
  closeDue_.reset();
  refreshDue_.reset();
  shown_.SetTaskbar(TaskbarState::kNone);
  shown_.Closed(cancelled);
}

// ---- buttons ----

void CJobRunner::TogglePause() {
  if (phase_ != JobPhase::kRunning) {
    if ((phase_ == JobPhase::kEnded || phase_ == JobPhase::kClosing) &&
        shown_.pauseButton().enabled && signals_)
      signals_->OpenFolder(context_.jobMode == JobMode::kCut ? settings_->cutOutputFolder
                                                             : settings_->joinOutputFolder);
    return;
  }
  JobButton& pause = shown_.PauseButton();
  if (!pause.enabled || !pause.visible)
    return;
  if (!context_.paused.load()) {
    context_.paused.store(true);
    pause.text = kButtonResume;
    shown_.SetTaskbar(TaskbarState::kPaused);
    ChangeRunningRows(kStatusPaused, RowIcon::kPaused, kBarPausedColour);
  } else {
    context_.paused.store(false);
    pause.text = kButtonPause;
    shown_.SetTaskbar(TaskbarState::kNormal);
    ChangeRunningRows(context_.jobMode == JobMode::kCut ? kStatusCutting : kStatusJoining,
                      RowIcon::kRunning, kBarRunningColour);
  }
  shown_.ButtonsChanged();
}

void CJobRunner::ChangeRunningRows(const char* status, RowIcon icon, RowColour colour) {
  for (std::size_t row = 0; row < slots_.size(); ++row) {
    const TaskSlot& slot = slots_[row];
    if (!slot.started || slot.ended || !slot.task->IsRunning())
      continue;
    shown_.SetRowState(row, status, icon, colour);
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
      // Nothing runs: close at once ("Finish" after the end). A job the user cancels is
      // over; one cut short without a question (a signal, the session's end) stays
      // resumable.
      if (ask)
        ForgetJournal();
      Close(true);
      return true;
    case JobPhase::kRunning:
      break;
  }

  // Tasks hold still while the question is open.
  const bool wasPaused = context_.paused.exchange(true);
  const bool yes =
      !ask || !prompts_ || prompts_->AskYesNo(kCancelQuestion, "Sundrel", MessageIcon::kNone);
  // A window's box runs the event loop: reports were handled meanwhile, and the job may
  // have ended, closed by itself and released its tasks. Only a job still running is
  // cancelled; one that ended keeps its end ("Finish" is the next step).
  if (!yes || phase_ != JobPhase::kRunning) {
    // No: the job goes on as it was, paused only if the user had paused it.
    context_.paused.store(wasPaused);
    return phase_ == JobPhase::kClosed || phase_ == JobPhase::kAborting ||
           phase_ == JobPhase::kClosing;
  }

  if (ask)
    ForgetJournal();
  SetCaption(kCaptionAborting);
  shown_.SetTaskbar(TaskbarState::kIndeterminate);
  context_.running.store(false);
  phase_ = JobPhase::kAborting;
  shown_.PauseButton().enabled = false;
  shown_.CancelButton().enabled = false;
  shown_.ButtonsChanged();
  for (TaskSlot& slot : slots_) {
    if (!slot.task)
      continue;
    TaskState expected = TaskState::kRunning;
    slot.task->state.compare_exchange_strong(expected, TaskState::kFailed);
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
  shown_.SetCaption(std::move(caption));
}

void CJobRunner::RefreshOverall() {
  progressChanged_ = false;
  std::int64_t counted = 0;
  double seconds = 0;
  for (const TaskSlot& slot : slots_) {
    counted += slot.countedSamples;
    seconds += slot.reportedSeconds;
  }
  shown_.SetOverall(
      ComputeOverall(counted, seconds, jobTotalSamples_, Now() - startTick_, shown_.overall().eta));
  shown_.SetTaskbarValue(static_cast<int>(shown_.overall().percent));
}

}  // namespace sundrel
