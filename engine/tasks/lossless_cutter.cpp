#include "engine/tasks/lossless_cutter.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_notice.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/cut_piece_writer.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/gapless_leads.h"
#include "engine/tasks/left_out_bytes.h"
#include "engine/tasks/output_claims.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/output_verifier.h"
#include "engine/tasks/piece_name.h"
#include "engine/tasks/play_length_patch.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/stream_length.h"
#include "engine/tasks/walked_pieces.h"
#include "engine/tasks/work_queue.h"

namespace sundrel {

namespace {

constexpr const char* kCuttingErrorFormat = "%s An error occurred while direct mp3 cutting %s";
constexpr const char* kOpenErrorFormat = "%s Error opening file %s";
constexpr const char* kFolderErrorFormat = "%s Fail to create folder %s: %s";
constexpr const char* kCreateErrorFormat = "%s Error creating file %s: %s";
constexpr const char* kNothingToCutFormat =
    "%s No audio frames left to cut in %s, no file written.";
constexpr const char* kCheckFailedFormat = "%s Output check failed for %s: %s";
constexpr const char* kNoticeFormat = "%s %s: %s";
constexpr const char* kGaplessNotPossibleFormat =
    "%s Gapless pieces not possible for %s (%s): cut without overlapping frames";
constexpr const char* kTagFailedFormat = "%s Error writing the tags of %s: %s";
constexpr std::int64_t kProgressIntervalMs = 200;
// Written pieces that wait for their check hold their temporary files locked, a descriptor
// each; beyond this many the checks are no longer held back, and the writing waits for them.
constexpr std::size_t kMostWaitingPieces = 64;

// A damaged tag met while the source is opened: the desktop program showed a message box;
// a task tells its log instead.
class CTaskNoticeLog : public INoticePort {
 public:
  explicit CTaskNoticeLog(CConversionTask& task) : task_(task) {}
  void Notice(const std::string& caption, const std::string& text) override {
    task_.LogLine(LogLevel::kWarning, kNoticeFormat, caption.c_str(), text.c_str());
  }

 private:
  CConversionTask& task_;
};

struct CCutPlanResult {
  std::vector<CutPiece> pieces;
  // Where the source's last audio frame ends, when the walk got there.
  std::optional<std::uint64_t> lastFrameEnd;
  // The walk met the end of its section: it was not stopped.
  bool complete = false;
  // What the walk stepped over between the section's frames, and after the source's last
  // frame when it got there: no piece holds it.
  std::vector<LeftOutBytes> leftOut;
};

// The verdict on a written piece, reached on the check queue: what its output check found
// wrong, or else whether its copied TLEN could not be made its own.
struct CPieceCheck {
  std::optional<std::string> error;
  bool playLengthStale = false;
};

// The section's frames and the rules that group them into pieces.
struct CWalkSetup {
  SectionFrames section;
  CutRules rules;
};

// One running lossless cut: it owns the body's working state (the opened source, copy
// buffer, the piece being checked, the amplitude scan's levels and cut marks), made on the
// task's cutThread and freed when the body ends. It writes into the task only its results
// (writtenFiles, the stream properties the builder left out, progress, state).
class CLosslessCut {
 public:
  CLosslessCut(CConversionTask& task, CAmplitudeScanResult* scanOut,
               const LosslessCutOptions& options)
      : task_(task),
        scanOut_(scanOut),
        options_(options),
        settings_(task.job && task.job->settings ? *task.job->settings : DefaultSettings()) {}

  void Run();

 private:
  static const CTaskSettings& DefaultSettings() {
    static const CTaskSettings defaults;
    return defaults;
  }

  void TakeStreamPropertiesFrom(const CMPAHeader& header);
  // The section and the cutting rules (after the amplitude scan, in that mode); empty when
  // there is nothing to walk.
  std::optional<CWalkSetup> PrepareWalk(const CSourceFacts& facts);
  CCutPlanResult Plan(const CSourceFacts& facts, const CWalkSetup& setup);
  // One walk over the section's frames of `source` into pieces; `walked` counts the frames
  // met. With `handOver`, each piece that is not the last is handed over as it closes.
  CCutPlanResult Walk(CMPASource& source, const CSourceFacts& facts, const CWalkSetup& setup,
                      std::int64_t& walked, CWalkedPieces* handOver = nullptr);
  // The walk of CutWhileWalking, on its helper thread, over a source of its own.
  CCutPlanResult WalkAhead(const CSourceFacts& facts, const CWalkSetup& setup,
                           CWalkedPieces& handOver);
  // The frames the section holds by the length the builder gave the task (an estimate for a
  // section to the end of a file); empty when the task gives none.
  std::optional<std::int64_t> ExpectedSectionFrames(const SectionFrames& section) const;
  // The piece count to write the first pieces under while the walk goes on; empty when
  // this cut is planned first and written after.
  std::optional<std::int64_t> CountToWriteWhileWalking(const CSourceFacts& facts,
                                                       const CWalkSetup& setup) const;
  // Writes the pieces as the walk closes them, under the count `expected`: see
  // CountSettled.
  void CutWhileWalking(const CSourceFacts& facts, const CWalkSetup& setup, std::int64_t expected);
  // While pieces are written before the walk has ended, their names hold a piece count the
  // walk was expected to give. A name that cannot be used (folder, "FileExists" stop,
  // creation) may be the expectation's fault, so the walk's end is waited for first. True
  // when the count is the walk's (from then on the pieces are no longer written ahead);
  // false, with nothing logged, when it is not or the walk stopped.
  bool CountSettled();
  // Removes the pieces written under a count the walk did not confirm, with their claims
  // and progress.
  void RemoveUnconfirmedPieces();
  void WritePieces(const CCutPlanResult& plan, const CSourceFacts& facts);
  // Posts the cutting status and opens the source for copying (once). False (logged, state
  // 3) when it cannot be opened.
  bool OpenInput();
  // Makes the piece writer (once) and tells it where the source's last frame ends. False
  // (logged, state 3) when the writer cannot read what it needs.
  bool PrepareWriter(const CSourceFacts& facts, std::optional<std::uint64_t> lastFrameEnd);
  // Runs `write`; however it ends, the last written piece is then checked and finished, and
  // a file opened ahead for a piece that will not come is removed.
  void WriteThenFinish(const std::function<void()>& write);
  // A piece that an interrupted run of this job finished and that is still intact under
  // `path` (a resumed job): counted as written, not written again.
  bool KeepPiece(const std::string& path, const CutPiece& piece);
  bool WritePiece(const CutPiece& piece, std::int64_t number, std::int64_t count,
                  std::optional<LameDelayPadding> gaplessTag = std::nullopt,
                  std::span<const std::uint8_t> primingFrame = {});
  // Queues the check of the piece just written at `path`; when it passes, the check also
  // makes the copied TLEN the piece's own.
  void StartCheck(const std::string& path, const CutPiece& piece, std::uint64_t plannedFrames,
                  std::optional<LameDelayPadding> gaplessTag);
  struct UnfinishedPiece;
  // What the builder's tag writer adds to a checked piece. False (logged, state 3) when it
  // fails.
  bool FinishTags(UnfinishedPiece& done, bool playLengthStale);
  // Gives a finished piece its final name and lists it in writtenFiles. False (logged,
  // state 3) when it cannot have it.
  bool PublishPiece(UnfinishedPiece& done);
  // Finishes the written pieces in order (check verdict, tags, progress) while more than
  // `waitAbove` wait or the oldest one's check is done. False (logged, state 3) when one
  // fails: the pieces written after it are removed.
  bool FinishPieces(std::size_t waitAbove);
  bool FinishOldestPiece();
  // Removes the written pieces that wait for their check, after a failure.
  void RemoveUnfinishedPieces();
  std::uint64_t PlayMilliseconds(const CutPiece& piece) const;
  void AddProgress(std::int64_t frames, double share);
  // Tells the log what the pieces of a walk that got to its end leave out of the source.
  void LogLeftOut(const CCutPlanResult& plan);
  // "Gapless": the pieces with their lead frames and LAME delay and padding.
  void WriteGaplessPieces(const CCutPlanResult& plan, const CSourceFacts& facts);

  CConversionTask& task_;
  CAmplitudeScanResult* scanOut_;
  const LosslessCutOptions options_;
  const CTaskSettings& settings_;
  CTaskNoticeLog notices_{task_};
  std::unique_ptr<CMPASource> source_;
  // The copy buffer is never read before it is filled, so it is not zero-filled: the
  // audio of the pieces goes round it (copy_file_range), and untouched pages cost nothing.
  std::unique_ptr<std::uint8_t[]> bufferBytes_;
  std::span<std::uint8_t> buffer_;
  std::int64_t lastReport_ = 0;
  // The source opened for copying, and the writer of the pieces.
  std::optional<CTaskFile> input_;
  std::optional<CCutPieceWriter> writer_;
  // Frames of the pieces whose check and tags are done (their share of the progress).
  std::int64_t finishedFrames_ = 0;
  // Writing while walking (CutWhileWalking): the walk's hand-over, the count the pieces are
  // written under, and whether the walk has not confirmed it yet.
  CWalkedPieces* handOver_ = nullptr;
  std::int64_t expectedCount_ = 0;
  bool countPending_ = false;
  // Ends the walk ahead early when the writing ends by an exception.
  std::atomic<bool> stopWalk_{false};
  // The next piece's output, opened while the current piece is written (see OpenOutput).
  struct OpenedOutput {
    std::string name;     // the name the pattern gave
    std::string folder;   // its folder, when that could not be created
    int folderError = 0;  // why not (errno)
    COutputCreation creation;
  };
  // Decides the name of piece `number` of `count`, creates its folder and opens its file.
  // Runs on the opener's thread or on the task's thread, one call after the other.
  OpenedOutput OpenOutput(std::int64_t number, std::int64_t count);
  // Piece `number`'s output: the one opened ahead, or opened now. Opens the next piece's
  // output ahead when there is one and the rule lets it be made early.
  OpenedOutput TakeOutput(std::int64_t number, std::int64_t count);
  // Removes an output opened ahead that no piece will be written to.
  void DiscardOpenedOutput();
  // Folder state of OpenOutput.
  std::string lastFolder_;
  bool folderReady_ = false;
  // Names this task created, when it has no job whose claims would hold them.
  COutputClaims ownClaims_;
  // The written pieces whose check has not been taken, oldest first: the checks read them
  // back on a helper while the next pieces are copied. Each is still under its temporary
  // name, which goes with it unless the piece is published.
  struct UnfinishedPiece {
    COutputCreation output;
    CutPiece piece;
  };
  std::deque<UnfinishedPiece> unfinished_;
  std::optional<CWorkQueue<CPieceCheck>> checks_;
  // Opens piece n + 1's file while piece n is copied: creating a file costs about as much
  // as copying a megabyte, and the copy does not wait for it.
  std::optional<CWorkQueue<OpenedOutput>> opener_;
  // Amplitude mode: the scan's cut marks, which the frame walk reads.
  CAmplitudeScanResult scan_;
};

void CLosslessCut::TakeStreamPropertiesFrom(const CMPAHeader& header) {
  // The builder fills these from the file list; a task made elsewhere may leave them out,
  // and every piece length below divides by them.
  if (task_.sampleRate <= 0)
    task_.sampleRate = header.sampleRate;
  if (task_.channels <= 0)
    task_.channels = header.IsSingleChannel() ? 1 : 2;
  if (task_.samplesPerFrame <= 0)
    task_.samplesPerFrame = header.samplesPerFrame;
}

void CLosslessCut::AddProgress(std::int64_t frames, double share) {
  const auto samples = static_cast<std::int64_t>(
      share * task_.channels * static_cast<double>(task_.samplesPerFrame) * frames);
  task_.AddProcessed(samples, task_.SamplesToSeconds(samples));
  const std::int64_t now = task_.NowMs();
  if (now - lastReport_ >= kProgressIntervalMs) {
    lastReport_ = now;
    task_.ReportProgress(0, false);
  }
}

void CLosslessCut::LogLeftOut(const CCutPlanResult& plan) {
  if (plan.complete && !plan.leftOut.empty() && task_.IsRunning())
    LogLeftOutBytes(task_, task_.sourcePath, plan.leftOut, task_.samplesPerFrame, task_.sampleRate);
}

CCutPlanResult CLosslessCut::Walk(CMPASource& source, const CSourceFacts& facts,
                                  const CWalkSetup& setup, std::int64_t& walked,
                                  CWalkedPieces* handOver) {
  CCutPlanResult result;
  const SectionFrames& section = setup.section;
  // A walk ahead of the writing goes on after the writing failed: its count decides whether
  // the pieces written so far keep their names. A cancelled job, or a writer that threw,
  // stops it.
  const auto keepGoing = [this, handOver] {
    if (stopWalk_.load(std::memory_order_relaxed))
      return false;
    return task_.IsRunning() ||
           (handOver && task_.job && task_.job->running.load(std::memory_order_acquire));
  };
  walked = 0;
  CFrameStepper stepper(source);
  std::optional<CMPAFrameRef> frame = facts.firstAudioFrame;
  for (std::int64_t i = 0; i < section.first && frame && keepGoing(); ++i)
    frame = stepper.LocateNext(*frame);

  CutPlanner planner(setup.rules);
  std::size_t handedOver = 0;
  while (frame && keepGoing()) {
    if (section.count && walked >= *section.count)
      break;
    planner.AddFrame(frame->offset, frame->frameLength, frame->header.bitrate);
    ++walked;
    std::optional<CMPAFrameRef> next = stepper.LocateNext(*frame);
    if (!next) {
      result.lastFrameEnd = frame->EndOffset();
      // The rest of the audio holds no whole frame: a frame cut short, or garbage.
      if (frame->EndOffset() < facts.audioEnd)
        result.leftOut.push_back(
            {{frame->EndOffset(), facts.audioEnd - frame->EndOffset()}, section.first + walked});
      break;
    }
    if (section.count && walked >= *section.count)
      break;
    if (next->offset > frame->EndOffset())
      result.leftOut.push_back(
          {{frame->EndOffset(), next->offset - frame->EndOffset()}, section.first + walked});
    // A frame follows, so the pieces settled so far are not the last.
    if (handOver)
      for (const std::size_t settled = planner.SettledPieces(); handedOver < settled; ++handedOver)
        handOver->Add(planner.ClosedPieces()[handedOver]);
    frame = next;
  }
  // The loop ends by a break or at the end of the frames unless it was stopped, and what
  // stops it never lets it go on again.
  result.complete = keepGoing();
  result.pieces = planner.Finish();
  return result;
}

CCutPlanResult CLosslessCut::WalkAhead(const CSourceFacts& facts, const CWalkSetup& setup,
                                       CWalkedPieces& handOver) {
  CCutPlanResult result;
  try {
    // A source of its own: the writer reads the task's one meanwhile. Its tags' notices
    // were logged when the task's one was opened.
    CMPASource source(task_.sourcePath);
    std::int64_t walked = 0;
    result = Walk(source, facts, setup, walked, &handOver);
  } catch (...) {
    handOver.End(false, 0);
    throw;
  }
  handOver.End(result.complete, static_cast<std::int64_t>(result.pieces.size()));
  return result;
}

std::optional<CWalkSetup> CLosslessCut::PrepareWalk(const CSourceFacts& facts) {
  if (!facts.firstAudioFrame)
    return std::nullopt;
  const bool hasVBRFrame = facts.HasVBRFrame();
  const int channels = task_.channels;
  const int samplesPerFrame = task_.samplesPerFrame;

  // The section's frames on the file's frame grid, which starts at the first audio frame
  // (a VBR frame is no part of it).
  CWalkSetup setup;
  setup.section =
      SectionFramesOf(task_.startSample, task_.lengthSamples, channels, samplesPerFrame);
  if (setup.section.count && *setup.section.count == 0)
    return std::nullopt;

  if (task_.amplitudeMode) {
    // The decoder sees the VBR frame as a frame of its own.
    CScanRange range;
    range.firstFrame = setup.section.first + (hasVBRFrame ? 1 : 0);
    range.frameLimit = setup.section.count.value_or(0);
    range.leadingFrames = hasVBRFrame ? 1 : 0;
    scan_ = RunAmplitudeScan(task_, settings_, range);
    if (!task_.IsRunning())
      return std::nullopt;
  }

  CutRules& rules = setup.rules;
  rules.splitByMode = task_.splitByMode;
  rules.mode = settings_.cutMode;
  if (rules.mode == kCutByTime)
    rules.grid = TimeGrid(task_.startSample, channels, task_.sampleRate, settings_.pieceLengthMs,
                          samplesPerFrame);
  else if (rules.mode == kCutByCount)
    rules.grid = CountGrid(ExpectedSectionFrames(setup.section).value_or(0), settings_.pieceCount);
  rules.sizeLimitBytes = settings_.pieceSizeMb * 1048576.0;
  rules.cutMarks = scan_.cutMarks;
  return setup;
}

CCutPlanResult CLosslessCut::Plan(const CSourceFacts& facts, const CWalkSetup& setup) {
  std::int64_t walked = 0;
  CCutPlanResult result = Walk(*source_, facts, setup, walked);
  const CutRules& rules = setup.rules;
  if (rules.splitByMode && rules.mode == kCutByCount && task_.IsRunning()) {
    // The equal pieces come from the frames the walk met, not from the length the file
    // list gave the task (an estimate for a file without a length header). The walk is
    // made once more only when the exact count asks for other pieces.
    const PieceGrid exact = CountGrid(walked, settings_.pieceCount);
    if (exact.step != rules.grid.step) {
      CWalkSetup exactSetup = setup;
      exactSetup.rules.grid = exact;
      result = Walk(*source_, facts, exactSetup, walked);
    }
  }

  std::int64_t frames = 0;
  for (const auto& piece : result.pieces)
    frames += piece.frameCount;
  AddProgress(frames, 0.9);
  return result;
}

bool CLosslessCut::WritePiece(const CutPiece& piece, std::int64_t number, std::int64_t count,
                              std::optional<LameDelayPadding> gaplessTag,
                              std::span<const std::uint8_t> primingFrame) {
  CCutPieceWriter& writer = *writer_;
  if (unfinished_.size() >= kMostWaitingPieces) {
    checks_->Hold(false);
    if (!FinishPieces(kMostWaitingPieces - 1))
      return false;
  }
  OpenedOutput opened = TakeOutput(number, count);
  if ((!opened.folder.empty() || (opened.creation.status != COutputCreation::kCreated &&
                                  opened.creation.status != COutputCreation::kKept)) &&
      !CountSettled())
    return false;
  if (!opened.folder.empty()) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kFolderErrorFormat, opened.folder.c_str(),
                  SystemErrorText(opened.folderError).c_str());
    return false;
  }
  COutputCreation& output = opened.creation;
  if (output.status == COutputCreation::kKept)
    return KeepPiece(output.path, piece);
  if (output.status == COutputCreation::kExistsStop) {
    task_.StopOnExistingOutput(output.path);
    return false;
  }
  if (output.status != COutputCreation::kCreated) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kCreateErrorFormat,
                  (output.path.empty() ? opened.name : output.path).c_str(),
                  SystemErrorText(output.error).c_str());
    return false;
  }
  task_.PostCell(kCellOutput, output.path);

  writer.SetGaplessTag(gaplessTag, primingFrame);
  bool written = writer.Write(output.file, piece);
  if (!output.file.Close() && written) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kDiskFullFormat);
    written = false;
  }
  if (!written) {
    // A piece cut short is no piece: its temporary file goes, the finished ones stay.
    output.staged.Discard();
    return false;
  }
  const std::string temporary = output.staged.TemporaryPath();
  unfinished_.push_back(UnfinishedPiece{std::move(output), piece});
  // A gapless piece's priming frame is one frame more than the source's.
  StartCheck(temporary, piece,
             static_cast<std::uint64_t>(piece.frameCount) + (primingFrame.empty() ? 0 : 1),
             gaplessTag);
  // The pieces whose check is done are finished now; had one failed, this one goes too.
  return FinishPieces(SIZE_MAX);
}

void CLosslessCut::StartCheck(const std::string& path, const CutPiece& piece,
                              std::uint64_t plannedFrames,
                              std::optional<LameDelayPadding> gaplessTag) {
  checks_->Push([path, extra = writer_->VBRIExtraBytes(), gaplessTag, plannedFrames,
                 playMs = PlayMilliseconds(piece), patchTLEN = settings_.copyId3v2] {
    CPieceCheck verdict;
    const COutputCheck check = VerifyOutput(path, extra, gaplessTag);
    verdict.error = check.error;
    // A piece without a VBR frame has nothing in it to disagree with: the plan is the
    // measure.
    if (!verdict.error && check.audioFrames != plannedFrames)
      verdict.error = "planned " + std::to_string(plannedFrames) + " frames, the file holds " +
                      std::to_string(check.audioFrames);
    // The copied tag's TLEN holds the source's length. Only a piece that passed is touched.
    if (!verdict.error && patchTLEN)
      verdict.playLengthStale = PatchPlayLength(path, playMs) == PlayLengthPatch::kNotInPlace;
    return verdict;
  });
}

CLosslessCut::OpenedOutput CLosslessCut::OpenOutput(std::int64_t number, std::int64_t count) {
  OpenedOutput opened;
  opened.name = task_.cueTrack.track > 0
                    ? TrackPieceOutputPath(task_.outputPath, task_.cueTrack, number, count,
                                           settings_.numberDigits)
                    : PieceOutputPath(task_.outputPath, number, count, settings_.numberDigits);
  // The folder is taken from each piece's own name: a pattern may hold the section tokens
  // in a folder name too.
  const std::string folder = OutputFolderOf(opened.name);
  if (!folderReady_ || folder != lastFolder_) {
    if (!CreateOutputFolder(folder, &opened.folderError)) {
      opened.folder = folder;
      return opened;
    }
    lastFolder_ = folder;
    folderReady_ = true;
  }
  // The claims keep the task's own earlier pieces from being overwritten, as they keep
  // those of the job's other tasks: they are shared with the opener's thread, where the
  // task's list of written files is not.
  const std::string sources[] = {task_.sourcePath};
  opened.creation = CreateOutputFile(opened.name, settings_.whenOutputExists, sources, {},
                                     task_.job ? &task_.job->outputClaims : &ownClaims_);
  return opened;
}

CLosslessCut::OpenedOutput CLosslessCut::TakeOutput(std::int64_t number, std::int64_t count) {
  OpenedOutput opened =
      opener_ && opener_->Size() > 0 ? opener_->TakeFront() : OpenOutput(number, count);
  // An existing file is replaced only when the piece that overwrites it is published, so
  // the next piece's file may be made early under every rule.
  if (number < count && (opened.creation.status == COutputCreation::kCreated ||
                         opened.creation.status == COutputCreation::kKept)) {
    if (!opener_)
      opener_.emplace(task_.job ? task_.job->threadPriority : 0);
    opener_->Push([this, number, count] { return OpenOutput(number + 1, count); });
  }
  return opened;
}

void CLosslessCut::DiscardOpenedOutput() {
  if (!opener_ || opener_->Size() == 0)
    return;
  OpenedOutput opened = opener_->TakeFront();
  if (opened.creation.status != COutputCreation::kCreated)
    return;
  // A temporary file created empty by this task a moment ago: it goes like a piece cut
  // short (an existing file of its final name was never touched).
  opened.creation.file.Close();
  opened.creation.staged.Discard();
  COutputClaims& claims = task_.job ? task_.job->outputClaims : ownClaims_;
  const auto lock = claims.Lock();
  claims.Release(opened.creation.path);
}

std::uint64_t CLosslessCut::PlayMilliseconds(const CutPiece& piece) const {
  if (task_.sampleRate <= 0)
    return 0;
  return static_cast<std::uint64_t>(piece.frameCount) *
         static_cast<std::uint64_t>(task_.samplesPerFrame) * 1000 /
         static_cast<std::uint64_t>(task_.sampleRate);
}

bool CLosslessCut::FinishPieces(std::size_t waitAbove) {
  try {
    while (!unfinished_.empty() && (unfinished_.size() > waitAbove || checks_->FrontDone())) {
      if (!FinishOldestPiece()) {
        RemoveUnfinishedPieces();
        return false;
      }
    }
  } catch (...) {
    RemoveUnfinishedPieces();
    throw;
  }
  return true;
}

bool CLosslessCut::FinishOldestPiece() {
  // A piece that is not published goes with `done`.
  UnfinishedPiece done = std::move(unfinished_.front());
  unfinished_.pop_front();
  const CPieceCheck verdict = checks_->TakeFront();
  if (verdict.error) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kCheckFailedFormat, done.output.path.c_str(),
                  verdict.error->c_str());
    return false;
  }
  if (!FinishTags(done, verdict.playLengthStale) || !PublishPiece(done))
    return false;
  AddProgress(done.piece.frameCount, 0.1);
  finishedFrames_ += done.piece.frameCount;
  return true;
}

void CLosslessCut::RemoveUnfinishedPieces() {
  if (unfinished_.empty())
    return;
  // The helper is let go first (it drops the checks not started and ends the one under
  // way), so that nothing writes into a piece that is being removed.
  checks_.reset();
  checks_.emplace(task_.job ? task_.job->threadPriority : 0);
  // Their temporary files go with them.
  unfinished_.clear();
}

bool CLosslessCut::FinishTags(UnfinishedPiece& done, bool playLengthStale) {
  if (!task_.retagOutput)
    return true;
  const std::string problem = task_.retagOutput(done.output.staged.TemporaryPath(),
                                                PlayMilliseconds(done.piece), playLengthStale);
  if (problem.empty())
    return true;
  task_.Fail();
  task_.LogLine(LogLevel::kError, kTagFailedFormat, done.output.path.c_str(), problem.c_str());
  return false;
}

bool CLosslessCut::KeepPiece(const std::string& path, const CutPiece& piece) {
  // The pieces before it are finished first, so that the outputs stay in their order.
  if (!FinishPieces(0))
    return false;
  task_.PostCell(kCellOutput, path);
  task_.writtenFiles.push_back(path);
  AddProgress(piece.frameCount, 0.1);
  finishedFrames_ += piece.frameCount;
  return true;
}

bool CLosslessCut::PublishPiece(UnfinishedPiece& done) {
  COutputCreation& output = done.output;
  const std::string planned = output.path;
  switch (PublishOutput(output, settings_.whenOutputExists,
                        task_.job ? &task_.job->outputClaims : &ownClaims_)) {
    case PublishStatus::kPublished:
      break;
    case PublishStatus::kExistsStop:
      task_.StopOnExistingOutput(output.path);
      return false;
    case PublishStatus::kFailed:
      task_.Fail();
      task_.LogLine(LogLevel::kError, kCreateErrorFormat, output.path.c_str(),
                    SystemErrorText(output.error).c_str());
      return false;
  }
  if (output.path != planned)
    task_.PostCell(kCellOutput, output.path);
  task_.writtenFiles.push_back(output.path);
  return true;
}

bool CLosslessCut::OpenInput() {
  if (input_)
    return true;
  task_.PostCell(kCellStatus, kStatusCutting);
  CTaskFile input = CTaskFile::OpenForReading(task_.sourcePath);
  if (!input.IsOpen()) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kOpenErrorFormat, task_.sourcePath.c_str());
    return false;
  }
  input_.emplace(std::move(input));
  return true;
}

bool CLosslessCut::PrepareWriter(const CSourceFacts& facts,
                                 std::optional<std::uint64_t> lastFrameEnd) {
  if (!writer_) {
    writer_.emplace(task_, settings_, *source_, facts, *input_, buffer_, lastFrameEnd);
    if (!writer_->Prepare()) {
      writer_.reset();
      return false;
    }
    checks_.emplace(task_.job ? task_.job->threadPriority : 0);
  }
  writer_->SetLastFrameEnd(lastFrameEnd);
  return true;
}

void CLosslessCut::WriteThenFinish(const std::function<void()>& write) {
  try {
    write();
  } catch (...) {
    try {
      DiscardOpenedOutput();
    } catch (...) {
      // The first failure is the one to report.
    }
    try {
      FinishPieces(0);
    } catch (...) {
      // As above.
    }
    throw;
  }
  DiscardOpenedOutput();
  FinishPieces(0);
}

void CLosslessCut::WritePieces(const CCutPlanResult& plan, const CSourceFacts& facts) {
  if (!OpenInput())
    return;
  if (plan.pieces.empty()) {
    task_.LogLine(LogLevel::kWarning, kNothingToCutFormat, task_.sourcePath.c_str());
    return;
  }
  if (!PrepareWriter(facts, plan.lastFrameEnd))
    return;
  WriteThenFinish([&] {
    if (settings_.gapless) {
      WriteGaplessPieces(plan, facts);
      return;
    }
    const auto count = static_cast<std::int64_t>(plan.pieces.size());
    for (std::int64_t n = 0; n < count && task_.IsRunning(); ++n) {
      if (!WritePiece(plan.pieces[static_cast<std::size_t>(n)], n + 1, count))
        break;
    }
  });
}

std::optional<std::int64_t> CLosslessCut::ExpectedSectionFrames(
    const SectionFrames& section) const {
  if (section.count)
    return *section.count;
  const std::int64_t perFrame = std::int64_t{task_.channels} * task_.samplesPerFrame;
  if (perFrame <= 0 || task_.totalSamples <= 0)
    return std::nullopt;
  return std::max<std::int64_t>(0, (task_.totalSamples + perFrame / 2) / perFrame - section.first);
}

std::optional<std::int64_t> CLosslessCut::CountToWriteWhileWalking(const CSourceFacts& facts,
                                                                   const CWalkSetup& setup) const {
  // Overwriting replaces existing files as the pieces are published, and a piece removed
  // again under a count the walk did not confirm would take the replaced file along, so
  // their names must be sure; a gapless
  // cut plans its lead frames from the whole plan; the count mode may walk twice; the
  // amplitude mode's count is the scan's.
  if (settings_.whenOutputExists == kFileExistsOverwrite || settings_.gapless ||
      task_.amplitudeMode || !setup.rules.splitByMode || setup.rules.mode != kCutByTime)
    return std::nullopt;
  const CMPAFrameRef& first = *facts.firstAudioFrame;
  if (facts.audioEnd <= first.offset ||
      facts.audioEnd - first.offset < options_.writeWhileWalkingFrom)
    return std::nullopt;
  const std::optional<std::int64_t> frames = ExpectedSectionFrames(setup.section);
  if (!frames)
    return std::nullopt;
  const std::optional<std::int64_t> count = PieceCountOf(setup.rules, *frames);
  if (!count || *count < 2)
    return std::nullopt;
  return count;
}

bool CLosslessCut::CountSettled() {
  if (!countPending_)
    return true;
  handOver_->WaitForEnd();
  if (!handOver_->Complete() || handOver_->Count() != expectedCount_)
    return false;
  countPending_ = false;
  return true;
}

void CLosslessCut::RemoveUnconfirmedPieces() {
  COutputClaims& claims = task_.job ? task_.job->outputClaims : ownClaims_;
  for (const std::string& path : task_.writtenFiles) {
    // Each was created new by this task (never under "overwrite": see
    // CountToWriteWhileWalking).
    ::unlink(path.c_str());
    const auto lock = claims.Lock();
    claims.Release(path);
  }
  task_.writtenFiles.clear();
  AddProgress(-finishedFrames_, 0.1);
  finishedFrames_ = 0;
}

void CLosslessCut::CutWhileWalking(const CSourceFacts& facts, const CWalkSetup& setup,
                                   std::int64_t expected) {
  CWalkedPieces handOver;
  CWorkQueue<CCutPlanResult> walk(task_.job ? task_.job->threadPriority : 0);
  handOver_ = &handOver;
  expectedCount_ = expected;
  countPending_ = true;
  std::optional<CCutPlanResult> plan;
  // The planning share of the progress comes with each piece handed over, the rest with the
  // finished plan.
  std::int64_t plannedFrames = 0;
  try {
    walk.Push([&] { return WalkAhead(facts, setup, handOver); });
    if (OpenInput() && PrepareWriter(facts, std::nullopt)) {
      // Two processors keep the copy and the walk going; the checks, a third stream of
      // reads, wait for the walk's end instead of slowing both down.
      checks_->Hold(true);
      WriteThenFinish([&] {
        std::size_t written = 0;
        for (; task_.IsRunning(); ++written) {
          const std::optional<CutPiece> piece = handOver.Wait(written);
          if (!piece)
            break;
          if (handOver.Ended())
            checks_->Hold(false);
          if (countPending_ && handOver.Ended() && !CountSettled())
            return;
          AddProgress(piece->frameCount, 0.9);
          plannedFrames += piece->frameCount;
          if (!WritePiece(*piece, static_cast<std::int64_t>(written) + 1, expected))
            return;
        }
        // The walk's last pieces come with its plan.
        plan = walk.TakeFront();
        checks_->Hold(false);
        if (!task_.IsRunning() || !CountSettled())
          return;
        writer_->SetLastFrameEnd(plan->lastFrameEnd);
        for (std::size_t n = written; n < plan->pieces.size() && task_.IsRunning(); ++n) {
          AddProgress(plan->pieces[n].frameCount, 0.9);
          plannedFrames += plan->pieces[n].frameCount;
          if (!WritePiece(plan->pieces[n], static_cast<std::int64_t>(n) + 1, expected))
            return;
        }
      });
      // However the writing ended, the walk no longer needs the other processor: pieces
      // written again under the walked count are checked as they come.
      checks_->Hold(false);
    }
    if (!plan)
      plan = walk.TakeFront();
  } catch (...) {
    stopWalk_ = true;
    handOver_ = nullptr;
    if (countPending_)
      RemoveUnconfirmedPieces();
    throw;
  }
  handOver_ = nullptr;
  LogLeftOut(*plan);
  // The walk may have ended with the expected count after the writing stopped.
  if (countPending_ && plan->complete && static_cast<std::int64_t>(plan->pieces.size()) == expected)
    countPending_ = false;
  if (!countPending_)
    return;
  // The walk ended before the names were confirmed: it stopped, or it found another count.
  countPending_ = false;
  RemoveUnconfirmedPieces();
  if (!plan->complete || !task_.IsRunning())
    return;
  std::int64_t frames = 0;
  for (const auto& piece : plan->pieces)
    frames += piece.frameCount;
  AddProgress(frames - plannedFrames, 0.9);
  WritePieces(*plan, facts);
}

void CLosslessCut::WriteGaplessPieces(const CCutPlanResult& plan, const CSourceFacts& facts) {
  const GaplessCutPlan gapless =
      PlanGaplessPieces(*source_, facts, plan.pieces, settings_.alwaysWriteVBRHeader);
  if (gapless.notice)
    task_.LogLine(LogLevel::kWarning, kGaplessNotPossibleFormat, task_.sourcePath.c_str(),
                  gapless.notice->c_str());
  const auto count = static_cast<std::int64_t>(gapless.pieces.size());
  for (std::int64_t n = 0; n < count && task_.IsRunning(); ++n) {
    const auto i = static_cast<std::size_t>(n);
    if (!WritePiece(gapless.pieces[i], n + 1, count, gapless.tags[i], gapless.priming[i]))
      return;
  }
}

void CLosslessCut::Run() {
  try {
    bufferBytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
    buffer_ = std::span(bufferBytes_.get(), kCopyBufferSize);
  } catch (...) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kOutOfMemoryFormat);
    return;
  }
  lastReport_ = task_.startTick.load();
  task_.PostCell(kCellStatus, kStatusScanning);
  task_.PostCell(kCellSource, task_.sourcePath);

  try {
    source_ = std::make_unique<CMPASource>(task_.sourcePath, &notices_);
    const CSourceFacts facts = GatherSourceFacts(*source_);
    if (facts.firstAudioFrame) {
      TakeStreamPropertiesFrom(facts.firstAudioFrame->header);
      // The pieces hold the frames present, less than the file's header promises.
      if (const std::optional<HeaderClaim> claim = CutShortClaim(*source_))
        LogHeaderClaim(task_, task_.sourcePath, *claim,
                       facts.firstAudioFrame->header.samplesPerFrame,
                       facts.firstAudioFrame->header.sampleRate);
    }
    const std::optional<CWalkSetup> setup = PrepareWalk(facts);
    const std::optional<std::int64_t> expected =
        setup ? CountToWriteWhileWalking(facts, *setup) : std::nullopt;
    if (expected) {
      CutWhileWalking(facts, *setup, *expected);
    } else {
      const CCutPlanResult plan = setup ? Plan(facts, *setup) : CCutPlanResult{};
      if (task_.IsRunning())
        WritePieces(plan, facts);
      LogLeftOut(plan);
    }
  } catch (const CMPAException& e) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kExceptionFormat, e.GetErrorDescription().c_str());
  } catch (const std::bad_alloc&) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kOutOfMemoryFormat);
  } catch (...) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kCuttingErrorFormat, task_.sourcePath.c_str());
  }
  writer_.reset();
  input_.reset();
  source_.reset();
  buffer_ = {};
  bufferBytes_.reset();
  if (scanOut_)
    *scanOut_ = std::move(scan_);
}

}  // namespace

void RunLosslessCut(CConversionTask& task, CAmplitudeScanResult* scanOut,
                    const LosslessCutOptions& options) {
  CLosslessCut cut(task, scanOut, options);
  cut.Run();
}

void RegisterLosslessCut(TaskBodies& bodies) {
  bodies.losslessCut = [](CConversionTask& task) { RunLosslessCut(task); };
}

}  // namespace sundrel
