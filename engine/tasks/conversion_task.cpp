/*
 * Drives one conversion task from start to end. Start picks a body by job mode and direct mode and
 * launches it on a main thread. RunMainThread guards the body, joins the helpers and calls
 * EndBody, which settles the state once and posts the closing line and report. Helpers started
 * through StartHelperThread log their exceptions and fail the task; progress counters are shared
 * through atomics.
 */
#include "engine/tasks/conversion_task.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>

#include "engine/mpa/mpa_exception.h"
#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/log_line.h"
#include "engine/tasks/progress_record.h"
#include "engine/tasks/thread_priority.h"

namespace sundrel {

namespace {

constexpr const char* kNoBodyFormat = "%s No worker is available for this kind of task.";
constexpr const char* kUnknownJobModeFormat = "%s Unknown job mode %d, the task cannot run.";
constexpr const char* kNoThreadFormat = "%s Cannot start a thread: %s";
constexpr auto kPausePoll = std::chrono::milliseconds(100);

void JoinIfJoinable(std::thread& thread) {
  // The id check keeps a thread from joining itself, which std::thread::join rejects with an
  // error.
  if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
    thread.join();
}

}  // namespace

CConversionTask::~CConversionTask() {
  JoinThreads();
}

void CConversionTask::Start() {
  if (!job)
    throw std::logic_error("CConversionTask::Start without a job");
  // The exchange makes a second Start throw, even from another thread, before any state changes.
  if (started_.exchange(true))
    throw std::logic_error("CConversionTask::Start called twice");

  TaskState expected = TaskState::kNotStarted;
  // Only a task not yet started moves to running; any other state is left as it is.
  state.compare_exchange_strong(expected, TaskState::kRunning, std::memory_order_acq_rel);

  const std::function<void(CConversionTask&)>* body = nullptr;
  std::thread* slot = nullptr;
  const char* okFormat = kLossyOkFormat;
  // An unknown mode leaves slot null, so the task fails below without a thread.
  if (job->jobMode != JobMode::kCut && job->jobMode != JobMode::kJoin) {
    LogLine(LogLevel::kError, kUnknownJobModeFormat, static_cast<int>(job->jobMode));
  } else if (!directMode) {
    body = &job->bodies.lossyDecode;
    slot = &decodeThread;
  } else if (job->jobMode == JobMode::kCut) {
    body = &job->bodies.losslessCut;
    slot = &cutThread;
    okFormat = kCutOkFormat;
  } else {
    body = &job->bodies.losslessJoin;
    slot = &joinThread;
    okFormat = kJoinOkFormat;
  }

  if (slot) {
    try {
      // threadsDone_ is cleared before the thread exists, so a runner never sees it set while the
      // body may still run; the catch sets it back when no thread could start.
      threadsDone_.store(false, std::memory_order_release);
      *slot = std::thread(&CConversionTask::RunMainThread, this, *body, okFormat);
      return;
    } catch (...) {
      threadsDone_.store(true, std::memory_order_release);
      // Rethrowing inside its own try reaches what() for standard exceptions, while catch (...)
      // still covers anything else.
      try {
        std::rethrow_exception(std::current_exception());
      } catch (const std::exception& e) {
        LogLine(LogLevel::kError, kNoThreadFormat, e.what());
      } catch (...) {
        LogLine(LogLevel::kError, kNoThreadFormat, "unknown error");
      }
    }
  }
  // Nothing runs: the task fails here, still with its closing line and finished report.
  Fail();
  // EndBody writes the success line only when the state is still kRunning at its compare-exchange.
  EndBody(okFormat);
}

void CConversionTask::RunMainThread(std::function<void(CConversionTask&)> body,
                                    const char* okFormat) {
  ApplyThreadPriority(job->threadPriority);
  RunGuarded([&] {
    // Counters are reset on this thread, so elapsed time counts from when the body begins.
    processedSamples.store(0);
    processedSeconds.store(0);
    startTick.store(NowMs());
    if (!body) {
      LogLine(LogLevel::kError, kNoBodyFormat);
      Fail();
      return;
    }
    // A task cancelled before it began reads nothing, checks included.
    if (!IsRunning() || !SourcesUnchanged())
      return;
    for (const LeftOutSource& left : leftOutSources)
      LogDeviation(kSourceLeftOutFormat, left.path.c_str(), left.reason.c_str());
    // A kept join ends the task inside KeepFinishedJoin, so the body is skipped; bodyEnded_ then
    // makes the later EndBody call return at once.
    if (IsRunning() && !KeepFinishedJoin(okFormat))
      body(*this);
  });
  // Helpers are joined before EndBody, so the finished report includes everything they added.
  JoinHelperThreads();
  EndBody(okFormat);
  threadsDone_.store(true, std::memory_order_release);
}

bool CConversionTask::KeepFinishedJoin(const char* okFormat) {
  if (job->jobMode != JobMode::kJoin)
    return false;
  const CTaskSettings* settings = job->settings.get();
  const bool cueSheet = settings && settings->writeCueSheet;
  std::optional<std::string> kept;
  {
    // A cue sheet is made from what the join's scan measures: a join is kept only with
    // its cue sheet, else it is made again (and replaces the interrupted run's file).
    const auto lock = job->outputClaims.Lock();
    // With writeCueSheet on and no kept cue sheet beside outputPath, the join is marked to be made
    // again and runs in full.
    if (cueSheet && !job->outputClaims.IsKeptFile(CueSheetPath(outputPath))) {
      job->outputClaims.MakeAgain(outputPath);
      return false;
    }
    kept = job->outputClaims.TakeKept(outputPath);
  }
  if (!kept)
    return false;
  outputPath = std::move(*kept);
  PostCell(kCellOutput, outputPath);
  writtenFiles.push_back(outputPath);
  // The kept file counts as fully processed: with totalSamples 1000 and 200 already counted, 800
  // are added, so progress reaches the total.
  const std::int64_t rest = totalSamples - processedSamples.load();
  if (rest > 0)
    AddProcessed(rest, SamplesToSeconds(rest));
  LogLine(LogLevel::kSuccess, kKeptOutputFormat, outputPath.c_str());
  EndBody(okFormat);
  return true;
}

bool CConversionTask::SourcesUnchanged() {
  bool unchanged = true;
  const auto check = [&](const std::string& path, const SourceStamp& stamp) {
    // An empty change string means the source still matches its stamp; any other text is the
    // reason that gets logged.
    const std::string change = SourceChange(path, stamp);
    if (change.empty())
      return;
    LogLine(LogLevel::kError, kSourceChangedFormat, path.c_str(), change.c_str());
    unchanged = false;
  };
  if (job->jobMode == JobMode::kJoin) {
    for (const CFileToBeJoin& source : joinSources)
      check(source.path, source.stamp);
  } else {
    check(sourcePath, sourceStamp);
  }
  if (!unchanged)
    Fail();
  return unchanged;
}

void CConversionTask::JoinHelperThreads() {
  JoinIfJoinable(scanThread);
  JoinIfJoinable(convertThread);
  JoinIfJoinable(encodeThread);
}

void CConversionTask::JoinThreads() {
  // The main thread joins its helpers before it ends, so after it the helper slots are
  // quiet and can be looked at from here.
  JoinIfJoinable(cutThread);
  JoinIfJoinable(joinThread);
  JoinIfJoinable(decodeThread);
  JoinHelperThreads();
}

bool CConversionTask::RunGuarded(const std::function<void()>& work) {
  try {
    work();
    return true;
  } catch (...) {
    LogCurrentException(LogLevel::kError);
    Fail();
    return false;
  }
}

void CConversionTask::LogCurrentException(LogLevel level) {
  // Formatting the line may itself run out of memory; the task's state says enough then.
  try {
    try {
      throw;
    } catch (const CMPAException& e) {
      LogLine(level, kExceptionFormat, e.GetErrorDescription().c_str());
    } catch (const std::bad_alloc&) {
      LogLine(level, kOutOfMemoryFormat);
    } catch (const std::exception& e) {
      LogLine(level, kExceptionFormat, e.what());
    } catch (...) {
      LogLine(level, kExceptionFormat, "Unknown error");
    }
  } catch (...) {
  }
}

void CConversionTask::StartHelperThread(std::thread& slot, std::function<void()> work) {
  // Joining first lets a slot be reused; assigning over a joinable std::thread would call
  // std::terminate.
  JoinIfJoinable(slot);
  // Each helper runs at the job's priority, and its exceptions fail the task instead of escaping
  // the thread.
  slot = std::thread([this, work = std::move(work)] {
    ApplyThreadPriority(job->threadPriority);
    RunGuarded(work);
  });
}

void CConversionTask::EndBody(const char* okFormat,
                              const std::function<void()>& beforeClosingLine) {
  // The exchange lets only the first caller go on, whichever path reaches EndBody.
  if (bodyEnded_.exchange(true, std::memory_order_acq_rel))
    return;
  TaskState expected = TaskState::kRunning;
  state.compare_exchange_strong(expected, TaskState::kFinished, std::memory_order_acq_rel);
  try {
    if (State() == TaskState::kFinished) {
      if (beforeClosingLine) {
        try {
          // A failure here is logged as a warning, and the task still gets its closing line and
          // report.
          beforeClosingLine();
        } catch (...) {
          LogCurrentException(LogLevel::kWarning);
        }
      }
      if (HasDeviations())
        LogLine(LogLevel::kWarning, kWarningsStatusFormat);
      else
        LogLine(LogLevel::kSuccess, okFormat ? okFormat : kLossyOkFormat);
      ReportProgress(0, true);
    } else {
      LogLine(LogLevel::kError, kErrorStatusFormat);
    }
  } catch (...) {
    // Out of memory while reporting: the finished report below matters most.
  }
  try {
    if (job && job->events)
      job->events->PostFinished(this);
  } catch (...) {
    // The runner still sees BodyEnded() and ThreadsDone().
  }
}

bool CConversionTask::WaitWhilePaused() {
  // The wait polls every 100 ms instead of waiting on a signal; a stop during a pause ends it
  // within one poll, and the call then returns false.
  while (job && job->paused.load(std::memory_order_acquire) && IsRunning())
    std::this_thread::sleep_for(kPausePoll);
  return IsRunning();
}

void CConversionTask::AddProcessed(std::int64_t samples, double seconds) {
  // Both the task's totals and the job's are raised; negative counts, as ScanInRuns passes when it
  // discards its runs, take progress back.
  processedSamples.fetch_add(samples);
  processedSeconds.fetch_add(seconds);
  if (job)
    job->AddProcessed(samples, seconds);
}

std::int64_t CConversionTask::NowMs() const {
  return job && job->clock ? job->clock() : MonotonicMilliseconds();
}

void CConversionTask::ReportProgress(int counter, bool done) {
  // One reading of the counters makes both the texts and the figures the job adds up.
  ProgressRecord record;
  record.processedSamples = processedSamples.load();
  record.processedSeconds = processedSeconds.load();
  record.done = done;
  record.texts =
      FormatProgressRecord(record.processedSamples, totalSamples, record.processedSeconds,
                           NowMs() - startTick.load(), counter, done);
  if (job && job->events)
    job->events->PostProgress(taskIndex, std::move(record));
}

double CConversionTask::SamplesToSeconds(std::int64_t samples) const {
  // With 2 channels at 44100 Hz the divisor is 88200, so 176400 samples are 2.0 s; zero channels
  // or a zero rate give 0 instead of a division by zero.
  const double divisor = double(outputChannels) * double(outputSampleRate);
  return divisor > 0 ? double(samples) / divisor : 0.0;
}

void CConversionTask::ReleaseBuffers() {
  // released makes this run once; swapping with an empty container frees the memory, which clear
  // would keep.
  if (released.exchange(true))
    return;
  std::map<std::string, std::string>().swap(outputTags);
  if (job && job->jobMode == JobMode::kJoin)
    std::vector<CFileToBeJoin>().swap(joinSources);
}

void CConversionTask::PostLogText(LogLevel level, std::string line) {
  if (job && job->events)
    job->events->PostLog(taskIndex, level, std::move(line));
}

void CConversionTask::PostCell(int column, std::string text) {
  if (job && job->events)
    job->events->PostCell(taskIndex, column, std::move(text));
}

void CConversionTask::StopOnExistingOutput(const std::string& existing) {
  PostCell(kCellOutput, existing);
  LogLine(LogLevel::kError, "%s File already exists, force to stop: %s", existing.c_str());
  Fail();
}

}  // namespace sundrel
