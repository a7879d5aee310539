#include "engine/tasks/lossless_joiner.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/mpa/xing_header.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/gapless_join_trim.h"
#include "engine/tasks/kernel_copy_range.h"
#include "engine/tasks/left_out_bytes.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/output_verifier.h"
#include "engine/tasks/play_length_patch.h"
#include "engine/tasks/silent_frame.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/stream_length.h"
#include "engine/tasks/task_file.h"
#include "engine/tasks/task_settings.h"
#include "engine/tasks/toc_builder.h"
#include "engine/tasks/vbr_frame_writer.h"
#include "engine/tasks/work_queue.h"

namespace sundrel {

namespace {

constexpr std::int64_t kReportIntervalMs = 500;

constexpr const char* kFolderFailedFormat = "%s Fail to create folder %s: %s";
constexpr const char* kCreateFailedFormat = "%s Error creating file %s: %s";
constexpr const char* kOpenFailedFormat = "%s Error opening file %s";
constexpr const char* kTagFailedFormat = "%s Error writing the tags of %s: %s";

// One source's frames in the output: a byte range of the source, less what lies between
// its frames that is no frame (damage, an inserted block), which the output leaves out.
struct JoinSection {
  std::size_t source = 0;  // index into the task's joinSources
  std::uint64_t frames = 0;
  std::uint64_t offset = 0;
  std::uint64_t bytes = 0;
  std::vector<LeftOutBytes> leftOut;  // inside the range, in file order
};

// What the output takes from the first source that holds audio.
struct FirstSource {
  std::size_t source = 0;
  CSourceFacts facts;
  std::vector<std::uint8_t> vbrFrame;    // its VBR frame, when it has one
  std::vector<std::uint8_t> audioFrame;  // its first audio frame
};

bool IsNoFrameError(const CMPAException& error) {
  switch (error.GetErrorID()) {
    case CMPAException::EndOfFile:
    case CMPAException::NoFrameInTolerance:
    case CMPAException::HeaderCorrupt:
    case CMPAException::FreeBitrate:
    case CMPAException::IncompatibleHeader:
      return true;
    default:
      return false;
  }
}

std::vector<std::uint8_t> ReadFrameBytes(CMPASource& source, const CMPAFrameRef& frame) {
  std::uint64_t offset = frame.offset;
  const std::uint8_t* bytes = source.GetStream().ReadBytes(frame.frameLength, offset, false);
  return std::vector<std::uint8_t>(bytes, bytes + frame.frameLength);
}

// One running lossless join: it owns the body's working state (copy buffer, the sources'
// sections, the first source's frames, the silent frame and the output's frame table),
// made on the task's joinThread and freed when the body ends. It writes into the task
// only its results (joinSources as joined, outputPath once renamed, progress, state).
class CLosslessJoiner {
 public:
  CLosslessJoiner(CConversionTask& task, const CTaskSettings& settings,
                  const LosslessJoinOptions& options)
      : task_(task), settings_(settings), options_(options) {}

  void Run();

 private:
  // Scans every source; `afterSource`, when given, runs after each one and stops the scan
  // when it returns false.
  bool Scan(const std::function<bool()>& afterSource = nullptr);
  // False when the join must stop (failure logged, or cancelled).
  bool ScanSource(std::size_t index);
  void TakeFirstSource(std::size_t index, CMPASource& source, const CSourceFacts& facts);
  // The sources hold enough bytes for writing while scanning to pay.
  bool WritesWhileScanning() const;
  // Scans the sources and copies each one's section as soon as it is scanned, while the
  // next source is scanned; the VBR frame, written in front as a stand-in of its size, is
  // written again once the whole output is known. Falls back to WriteOutput when the
  // final frame does not have the stand-in's size.
  bool ScanWhileWriting();
  bool WriteOutput();
  // The output's folder and file, under the "FileExists" rule; empty (logged, state 3) when
  // it cannot be created. The file is the output's temporary one (output_).
  std::optional<CTaskFile> CreateOutput();
  // Removes an output that is no join (cut short, failed), and its claim.
  void RemoveOutput(CTaskFile& output);
  // Removes the temporary output and releases its claim.
  void DiscardOutput();
  // Gives the checked output its final name. False (logged, state 3) when it cannot.
  bool PublishJoin();
  bool OpenFirstFile(CTaskFile& firstFile);
  // The first source's ID3v2 tag and the VBR frame.
  bool WriteHead(CTaskFile& output, CTaskFile& firstFile);
  // The first source's trailing tags; then the output is closed.
  bool WriteTail(CTaskFile& output, CTaskFile& firstFile);
  // Section `index` (with the silent frames in front of it when it is not the first) from
  // its source's file.
  bool WriteSection(CTaskFile& output, const JoinSection& section, const std::string& path,
                    bool silenceBefore);
  // The TLEN of the copied ID3v2 tag becomes the output's length: in place, or through the
  // builder's tag writer when the digits do not fit. The output is complete and checked.
  // False (logged, state 3, the output removed) when the tag cannot be written.
  bool FinishPlayLength();
  bool FillOutput(CTaskFile& output);
  // The VBR frame that describes the output as scanned so far: empty when it gets none.
  std::vector<std::uint8_t> BuildVBRFrame() const;
  bool WriteSilence(CTaskFile& output);
  bool WriteBytes(CTaskFile& output, const void* data, std::uint64_t size);
  bool CopySection(CTaskFile& input, CTaskFile& output, std::uint64_t offset, std::uint64_t length);
  bool CheckOutput();
  void AddProgress(double samples);
  void ReportIfDue();

  CConversionTask& task_;
  const CTaskSettings& settings_;
  const LosslessJoinOptions options_;
  // The copy buffer is never read before it is filled, so it is not zero-filled: most of
  // a join goes round it (copy_file_range), and untouched pages cost nothing.
  std::unique_ptr<std::uint8_t[]> bufferBytes_;
  std::span<std::uint8_t> buffer_;

  std::vector<std::string> sourcePaths_;  // every source given, skipped ones included
  std::vector<JoinSection> sections_;
  std::optional<FirstSource> first_;
  // The output while it is written under its temporary name; it goes unless published.
  std::optional<COutputCreation> output_;
  CTocBuilder toc_;  // offsets of the output's audio frames, silence included
  std::uint64_t totalFrames_ = 0;
  std::uint64_t totalBytes_ = 0;
  std::vector<std::uint8_t> silenceFrame_;  // the silent frame between sources
  std::uint64_t silenceFrameCount_ = 0;
  double silenceSeconds_ = 0;        // what the silent frames between two sources play
  bool firstStartsAtAudio_ = false;  // the first section starts at its first audio frame
  bool lastEndsAtAudioEnd_ = false;  // the last section runs to its last audio frame
  std::uint32_t lastPadding_ = 0;    // the LAME padding of the last section's source
  int samplesPerFrame_ = 0;
  int channels_ = 0;
  std::int64_t lastReport_ = 0;
  bool kernelCopy_ = true;  // copy_file_range works between these files
};

void CLosslessJoiner::Run() {
  bufferBytes_ = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBufferSize);
  buffer_ = std::span(bufferBytes_.get(), kCopyBufferSize);
  lastReport_ = task_.NowMs();
  task_.PostCell(kCellStatus, kStatusScanning);

  const bool written = WritesWhileScanning() ? ScanWhileWriting() : Scan() && WriteOutput();
  // An output that failed on the way, or its check, never gets its name.
  const bool published = written && CheckOutput() && FinishPlayLength() && PublishJoin();
  if (!published)
    DiscardOutput();
  output_.reset();

  buffer_ = {};
  bufferBytes_.reset();
  const bool cueSheet =
      settings_.writeCueSheet && task_.job && task_.job->jobMode == JobMode::kJoin;
  task_.EndBody(kJoinOkFormat, [&] {
    if (cueSheet && !task_.WriteCueSheet(silenceSeconds_))
      task_.LogLine(LogLevel::kWarning, kCueSheetFailedFormat,
                    CueSheetPath(task_.outputPath).c_str());
  });
}

bool CLosslessJoiner::Scan(const std::function<bool()>& afterSource) {
  // Every source is protected from being written over, skipped ones too (they have no
  // track in the cue sheet): the output may be created before the scan has ended.
  for (const CFileToBeJoin& join : task_.joinSources)
    sourcePaths_.push_back(join.path);
  for (std::size_t index = 0; index < task_.joinSources.size() && task_.IsRunning(); ++index)
    if (!ScanSource(index) || (afterSource && !afterSource()))
      break;
  if (!task_.IsRunning()) {
    task_.Fail();
    return false;
  }
  if (!first_) {
    task_.LogLine(LogLevel::kError, kJoinNothingFormat);
    task_.Fail();
    return false;
  }

  std::vector<CFileToBeJoin> joined;
  for (JoinSection& section : sections_) {
    joined.push_back(task_.joinSources[section.source]);
    section.source = joined.size() - 1;
    // From here on a source's length is what the output holds of it: the cue sheet places
    // the next track after the frames actually copied, not after the length asked for.
    CFileToBeJoin& source = joined.back();
    const int channels = source.channels > 0 ? source.channels : channels_;
    source.lengthSamples = section.frames * static_cast<std::uint64_t>(samplesPerFrame_) *
                           static_cast<std::uint64_t>(channels);
  }
  task_.joinSources = std::move(joined);
  first_->source = 0;

  totalFrames_ = toc_.Frames();
  totalBytes_ = toc_.Bytes();
  return true;
}

bool CLosslessJoiner::ScanSource(std::size_t index) {
  const CFileToBeJoin& join = task_.joinSources[index];
  task_.PostCell(kCellSource, join.path);

  std::unique_ptr<CMPASource> source;
  try {
    source = std::make_unique<CMPASource>(join.path);
  } catch (const CMPAException& error) {
    if (!IsNoFrameError(error)) {
      task_.LogLine(LogLevel::kError, kExceptionFormat, error.GetErrorDescription().c_str());
      task_.Fail();
      return false;
    }
  }
  CSourceFacts facts;
  if (source)
    facts = GatherSourceFacts(*source);
  if (!facts.firstAudioFrame) {
    task_.LogLine(LogLevel::kWarning, kJoinSourceSkippedFormat, join.path.c_str());
    return true;
  }

  const bool isFirst = !first_;
  if (isFirst)
    TakeFirstSource(index, *source, facts);

  // The section's frames on the source's frame grid, as the cutter takes them, so that a
  // track joined holds exactly the frames of the same track cut, and neighbouring tracks
  // share none. A whole file has no length and runs to its last frame.
  const SectionFrames frames =
      SectionFramesOf(static_cast<std::int64_t>(join.startSample),
                      static_cast<std::int64_t>(join.lengthSamples), channels_, samplesPerFrame_);
  CFrameStepper stepper(*source);
  std::optional<CMPAFrameRef> frame = facts.firstAudioFrame;
  for (std::int64_t step = 0; step < frames.first && frame && task_.IsRunning(); ++step)
    frame = stepper.Next(*frame);
  if (frames.count && *frames.count == 0)
    frame.reset();
  // Where two whole sources meet, the whole frames their LAME delay and padding place
  // outside their music are left out: they are the overlap of a gapless cut's pieces, which
  // would otherwise be heard twice. It does not wait for "Gapless": joining is where such
  // pieces come back together, whatever the setting is by then.
  const bool wholeSource = join.startSample == 0 && join.lengthSamples == 0;
  const GaplessJoinTrim trim =
      wholeSource && frame
          ? GaplessJoinTrimFor(*source, facts, isFirst, index + 1 == task_.joinSources.size())
          : GaplessJoinTrim{};
  for (std::uint64_t step = 0; step < trim.leadingFrames && frame && task_.IsRunning(); ++step)
    frame = stepper.Next(*frame);

  JoinSection section;
  section.source = index;
  section.offset = frame ? frame->offset : facts.audioEnd;
  if (!sections_.empty())
    toc_.AddFrames(silenceFrameCount_, static_cast<std::uint32_t>(silenceFrame_.size()));

  // The frames of the section: to the end of the audio, or to the section's length.
  std::optional<std::int64_t> count = frames.count;
  if (const auto keep = static_cast<std::int64_t>(trim.FramesToKeep());
      keep > 0 && (!count || keep < *count))
    count = keep;
  std::uint64_t end = section.offset;
  bool reachedEnd = !frame;
  // The source's audio frames before the section's first one, to place what is left out.
  const std::int64_t framesBefore = frames.first + static_cast<std::int64_t>(trim.leadingFrames);
  while (frame && task_.IsRunning()) {
    // Bytes the walk stepped over between two frames stay out of the output: it holds
    // the frames on either side of them, one after the other.
    if (section.frames > 0 && frame->offset > end)
      section.leftOut.push_back(
          {{end, frame->offset - end}, framesBefore + static_cast<std::int64_t>(section.frames)});
    toc_.AddFrame(frame->frameLength);
    ++section.frames;
    end = frame->EndOffset();
    frame = stepper.Next(*frame);
    if (!frame)
      reachedEnd = true;
    else if (count && section.frames >= static_cast<std::uint64_t>(*count))
      break;
  }
  if (!task_.IsRunning())
    return false;
  section.bytes = end - section.offset;
  // What follows the last frame up to the end of the audio (a frame cut short, garbage) is
  // no frame either; it is told with the rest when the section runs that far.
  if (reachedEnd && section.frames > 0 && end < facts.audioEnd)
    section.leftOut.push_back(
        {{end, facts.audioEnd - end}, framesBefore + static_cast<std::int64_t>(section.frames)});
  const CMPAHeader& header = facts.firstAudioFrame->header;
  if (!section.leftOut.empty())
    LogLeftOutBytes(task_, join.path, section.leftOut, header.samplesPerFrame, header.sampleRate);
  // A section to the end of a file cut short ends before what the file's header promises.
  if (reachedEnd)
    if (const std::optional<HeaderClaim> claim = CutShortClaim(*source))
      LogHeaderClaim(task_, join.path, *claim, header.samplesPerFrame, header.sampleRate);

  if (isFirst)
    firstStartsAtAudio_ = section.offset == facts.firstAudioFrame->offset;
  lastEndsAtAudioEnd_ = reachedEnd;
  lastPadding_ = 0;
  if (const auto* xing = dynamic_cast<const CXINGHeader*>(source->GetVBRHeader());
      xing && facts.vbrKind == VBRFrameKind::Xing && xing->lameTag &&
      xing->lameTag->HasExtendedFields())
    lastPadding_ = xing->lameTag->GetEncoderPadding();
  sections_.push_back(section);

  AddProgress(static_cast<double>(channels_) * samplesPerFrame_ *
              static_cast<double>(section.frames) * 0.9);
  ReportIfDue();
  return true;
}

void CLosslessJoiner::TakeFirstSource(std::size_t index, CMPASource& source,
                                      const CSourceFacts& facts) {
  FirstSource first;
  first.source = index;
  first.facts = facts;
  if (facts.HasVBRFrame())
    first.vbrFrame = ReadFrameBytes(source, *facts.firstFrame);
  const CMPAFrameRef& audio = *facts.firstAudioFrame;
  first.audioFrame = ReadFrameBytes(source, audio);

  samplesPerFrame_ = audio.header.samplesPerFrame;
  task_.samplesPerFrame = samplesPerFrame_;
  channels_ = task_.channels > 0 ? task_.channels : (audio.header.IsSingleChannel() ? 1 : 2);

  if (settings_.joinSilenceSeconds > 0) {
    silenceFrame_ = BuildSilentFrame(first.audioFrame, audio.header);
    if (silenceFrame_.empty()) {
      first_ = std::move(first);
      return;
    }
    const CMPAHeader silent(silenceFrame_.data(), source.GetStream().GetFilename());
    const int rate = task_.sampleRate > 0 ? task_.sampleRate : silent.sampleRate;
    silenceFrameCount_ = static_cast<std::uint64_t>(
        static_cast<double>(rate) * settings_.joinSilenceSeconds / silent.samplesPerFrame + 0.5);
    if (rate > 0)
      silenceSeconds_ = static_cast<double>(silenceFrameCount_) * silent.samplesPerFrame / rate;
  }
  first_ = std::move(first);
}

std::optional<CTaskFile> CLosslessJoiner::CreateOutput() {
  task_.PostCell(kCellStatus, kStatusJoining);

  const std::string folder = OutputFolderOf(task_.outputPath);
  int folderError = 0;
  if (!CreateOutputFolder(folder, &folderError)) {
    task_.LogLine(LogLevel::kError, kFolderFailedFormat, folder.c_str(),
                  SystemErrorText(folderError).c_str());
    task_.Fail();
    return std::nullopt;
  }
  COutputCreation created =
      CreateOutputFile(task_.outputPath, settings_.whenOutputExists, sourcePaths_, {},
                       task_.job ? &task_.job->outputClaims : nullptr);
  if (created.status == COutputCreation::kExistsStop) {
    task_.StopOnExistingOutput(created.path);
    return std::nullopt;
  }
  if (created.status != COutputCreation::kCreated) {
    task_.LogLine(LogLevel::kError, kCreateFailedFormat, created.path.c_str(),
                  SystemErrorText(created.error).c_str());
    task_.Fail();
    return std::nullopt;
  }
  task_.outputPath = created.path;
  task_.PostCell(kCellOutput, task_.outputPath);
  CTaskFile file = std::move(created.file);
  output_.emplace(std::move(created));
  return file;
}

void CLosslessJoiner::RemoveOutput(CTaskFile& output) {
  output.Close();
  DiscardOutput();
}

void CLosslessJoiner::DiscardOutput() {
  if (!output_)
    return;
  output_->staged.Discard();
  if (task_.job) {
    const auto lock = task_.job->outputClaims.Lock();
    task_.job->outputClaims.Release(output_->path);
  }
  output_.reset();
}

bool CLosslessJoiner::PublishJoin() {
  switch (PublishOutput(*output_, settings_.whenOutputExists,
                        task_.job ? &task_.job->outputClaims : nullptr)) {
    case PublishStatus::kPublished:
      break;
    case PublishStatus::kExistsStop:
      task_.StopOnExistingOutput(output_->path);
      return false;
    case PublishStatus::kFailed:
      task_.LogLine(LogLevel::kError, kCreateFailedFormat, output_->path.c_str(),
                    SystemErrorText(output_->error).c_str());
      task_.Fail();
      return false;
  }
  if (output_->path != task_.outputPath) {
    task_.outputPath = output_->path;
    task_.PostCell(kCellOutput, task_.outputPath);
  }
  return true;
}

bool CLosslessJoiner::FinishPlayLength() {
  // The first source's tag was copied with its own TLEN.
  if (!settings_.copyId3v2 || !first_->facts.id3v2.IsPresent() || task_.sampleRate <= 0 || !output_)
    return true;
  const std::string& written = output_->staged.TemporaryPath();
  const std::uint64_t playMs = totalFrames_ * static_cast<std::uint64_t>(samplesPerFrame_) * 1000 /
                               static_cast<std::uint64_t>(task_.sampleRate);
  if (PatchPlayLength(written, playMs) != PlayLengthPatch::kNotInPlace)
    return true;
  // More digits than the source's TLEN holds (or a text that cannot be patched in place):
  // the tag is written again.
  if (!task_.retagOutput) {
    task_.LogDeviation(kPlayLengthStaleFormat, task_.outputPath.c_str());
    return true;
  }
  const std::string problem = task_.retagOutput(written, playMs, true);
  if (problem.empty())
    return true;
  task_.LogLine(LogLevel::kError, kTagFailedFormat, task_.outputPath.c_str(), problem.c_str());
  task_.Fail();
  return false;
}

bool CLosslessJoiner::WriteOutput() {
  std::optional<CTaskFile> output = CreateOutput();
  if (!output)
    return false;
  if (FillOutput(*output))
    return true;
  // A join cut short is no join: its VBR frame and name would claim the whole. A failed
  // task leaves no such file behind.
  RemoveOutput(*output);
  return false;
}

bool CLosslessJoiner::OpenFirstFile(CTaskFile& firstFile) {
  const std::string& firstPath = task_.joinSources[first_->source].path;
  firstFile = CTaskFile::OpenForReading(firstPath);
  if (firstFile.IsOpen())
    return true;
  task_.LogLine(LogLevel::kError, kOpenFailedFormat, firstPath.c_str());
  task_.Fail();
  return false;
}

bool CLosslessJoiner::WriteHead(CTaskFile& output, CTaskFile& firstFile) {
  const CSourceFacts& facts = first_->facts;
  if (settings_.copyId3v2 && facts.id3v2.IsPresent() &&
      !task_.CopyRange(firstFile, output, facts.id3v2.offset, facts.id3v2.length, buffer_))
    return false;
  const std::vector<std::uint8_t> frame = BuildVBRFrame();
  return frame.empty() || WriteBytes(output, frame.data(), frame.size());
}

bool CLosslessJoiner::WriteSection(CTaskFile& output, const JoinSection& section,
                                   const std::string& path, bool silenceBefore) {
  if (silenceBefore && !WriteSilence(output))
    return false;
  CTaskFile input = CTaskFile::OpenForReading(path);
  if (!input.IsOpen()) {
    task_.LogLine(LogLevel::kError, kOpenFailedFormat, path.c_str());
    task_.Fail();
    return false;
  }
  // The frames on either side of each stretch left out, as runs.
  std::uint64_t from = section.offset;
  const std::uint64_t end = section.offset + section.bytes;
  for (const LeftOutBytes& stretch : section.leftOut) {
    if (stretch.bytes.offset >= end)
      break;  // after the last frame: nothing of it lies in the range
    if (!CopySection(input, output, from, stretch.bytes.offset - from))
      return false;
    from = stretch.bytes.EndOffset();
  }
  return CopySection(input, output, from, end - from);
}

bool CLosslessJoiner::WriteTail(CTaskFile& output, CTaskFile& firstFile) {
  const CSourceFacts& facts = first_->facts;
  const std::pair<bool, CByteSpan> trailing[] = {{settings_.copyApe, facts.ape},
                                                 {settings_.copyLyrics3, facts.lyrics3},
                                                 {settings_.copyId3v1, facts.id3v1}};
  for (const auto& [wanted, tag] : trailing)
    if (wanted && tag.IsPresent() &&
        !task_.CopyRange(firstFile, output, tag.offset, tag.length, buffer_))
      return false;

  if (!output.Close()) {
    task_.Fail();
    task_.LogLine(LogLevel::kError, kDiskFullFormat);
    return false;
  }
  return task_.IsRunning();
}

// Tags, VBR frame, sections with silence between, trailing tags. False when the join
// stopped (failure logged, or cancelled).
bool CLosslessJoiner::FillOutput(CTaskFile& output) {
  CTaskFile firstFile;
  if (!OpenFirstFile(firstFile) || !WriteHead(output, firstFile))
    return false;
  for (std::size_t i = 0; i < sections_.size() && task_.IsRunning(); ++i) {
    const JoinSection& section = sections_[i];
    if (!WriteSection(output, section, task_.joinSources[section.source].path, i > 0))
      break;
    AddProgress(static_cast<double>(channels_) * samplesPerFrame_ *
                static_cast<double>(section.frames) * 0.1);
    ReportIfDue();
  }
  if (!task_.IsRunning()) {
    task_.Fail();
    return false;
  }
  return WriteTail(output, firstFile);
}

bool CLosslessJoiner::WritesWhileScanning() const {
  std::uint64_t bytes = 0;
  for (const CFileToBeJoin& join : task_.joinSources) {
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(join.path, error);
    if (!error)
      bytes += size;
  }
  return bytes >= options_.writeWhileScanningFrom;
}

bool CLosslessJoiner::ScanWhileWriting() {
  std::optional<CTaskFile> output;
  CTaskFile firstFile;
  std::uint64_t standInOffset = 0;  // where the VBR frame's stand-in lies
  std::size_t standInSize = 0;
  std::size_t handedOver = 0;  // sections given to the copier
  double copiedSamples = 0;    // their share of the progress
  // Each section is queued for the copier as soon as it is scanned; the scan never waits
  // for a copy. (Waiting for every copy before the next source put two sleeps and wakes
  // into each source, and on this kind of machine those cost more than the overlap saved.)
  CWorkQueue<bool> copier(task_.job ? task_.job->threadPriority : 0);
  // The copier's own: once a copy failed (or threw), the sections after it are skipped.
  bool copyFailed = false;
  const auto afterSource = [&] {
    if (sections_.size() == handedOver)
      return true;  // a skipped source
    if (!output) {
      output = CreateOutput();
      if (!output || !OpenFirstFile(firstFile))
        return false;
      if (settings_.copyId3v2 && first_->facts.id3v2.IsPresent())
        standInOffset = first_->facts.id3v2.length;
      standInSize = BuildVBRFrame().size();
      if (!WriteHead(*output, firstFile))
        return false;
    }
    const JoinSection& section = sections_[handedOver];
    copier.Push([this, &output, &copyFailed, section, path = task_.joinSources[section.source].path,
                 silenceBefore = handedOver > 0] {
      if (copyFailed)
        return false;
      copyFailed = true;
      copyFailed = !WriteSection(*output, section, path, silenceBefore);
      return !copyFailed;
    });
    ++handedOver;
    copiedSamples += static_cast<double>(channels_) * samplesPerFrame_ *
                     static_cast<double>(section.frames) * 0.1;
    return task_.IsRunning();
  };
  // Takes every copy's result, so that no copy runs once it returns; true when all were
  // made. What a copy threw is thrown once the others are taken.
  const auto endCopies = [&] {
    bool copied = true;
    std::exception_ptr error;
    while (copier.Size() > 0) {
      try {
        copied = copier.TakeFront() && copied;
      } catch (...) {
        copied = false;
        if (!error)
          error = std::current_exception();
      }
    }
    if (error)
      std::rethrow_exception(error);
    return copied;
  };

  try {
    const bool scanned = Scan(afterSource);
    const bool copied = endCopies();
    if (!scanned || !copied || !task_.IsRunning()) {
      if (output)
        RemoveOutput(*output);
      if (task_.IsRunning())
        task_.Fail();
      return false;
    }
    AddProgress(copiedSamples);
    const std::vector<std::uint8_t> frame = BuildVBRFrame();
    if (frame.size() != standInSize) {
      // The frame has another size than its stand-in: the output is written again the
      // usual way, now that everything is known.
      RemoveOutput(*output);
      AddProgress(-copiedSamples);
      return WriteOutput();
    }
    if (!frame.empty() && !output->WriteAllAt(frame.data(), frame.size(), standInOffset)) {
      task_.Fail();
      task_.LogLine(LogLevel::kError, kDiskFullFormat);
      RemoveOutput(*output);
      return false;
    }
    if (!WriteTail(*output, firstFile)) {
      RemoveOutput(*output);
      return false;
    }
  } catch (...) {
    // However the scan ends, the copier is done with the output before it goes.
    try {
      endCopies();
    } catch (...) {
      // The first failure is the one to report.
    }
    if (output)
      RemoveOutput(*output);
    throw;
  }
  return true;
}

std::vector<std::uint8_t> CLosslessJoiner::BuildVBRFrame() const {
  const FirstSource& first = *first_;
  const bool info = task_.allConstantBitrate && settings_.joinSilenceSeconds == 0;
  std::vector<std::uint8_t> frame;
  if (first.facts.HasVBRFrame()) {
    frame = first.vbrFrame;
    COutputVBRInfo described;
    described.frames = totalFrames_;
    described.bytes = totalBytes_;
    described.toc = &toc_;
    described.keepEncoderDelay = firstStartsAtAudio_;
    described.keepEncoderPadding = lastEndsAtAudioEnd_;
    described.paddingValue = lastPadding_;
    if (first.facts.vbrKind == VBRFrameKind::Xing)
      described.infoSignature = info;
    if (!PatchVBRFrame(frame, first.facts.vbrKind, first.facts.vbrSignatureOffset, described))
      frame.clear();  // a header that does not fit its own frame: the output gets none
  } else if (settings_.alwaysWriteVBRHeader) {
    frame = first.audioFrame;
    if (!BuildFreshVBRFrame(frame, first.facts.firstAudioFrame->header, info, totalFrames_,
                            totalBytes_))
      frame.clear();
  }
  return frame;
}

bool CLosslessJoiner::WriteSilence(CTaskFile& output) {
  const std::vector<std::uint8_t>& silence = silenceFrame_;
  if (silenceFrameCount_ == 0 || silence.empty())
    return true;
  // The copy buffer holds as many silent frames as fit; they go out a bufferful at a time.
  const std::uint64_t perChunk = std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(silenceFrameCount_, buffer_.size() / silence.size()));
  for (std::uint64_t i = 0; i < perChunk; ++i)
    std::memcpy(buffer_.data() + i * silence.size(), silence.data(), silence.size());
  for (std::uint64_t left = silenceFrameCount_; left > 0 && task_.IsRunning();) {
    const std::uint64_t count = std::min(left, perChunk);
    if (!WriteBytes(output, buffer_.data(), count * silence.size()))
      return false;
    left -= count;
  }
  return task_.IsRunning();
}

bool CLosslessJoiner::CopySection(CTaskFile& input, CTaskFile& output, std::uint64_t offset,
                                  std::uint64_t length) {
  return CopyRangeThroughKernel(task_, input, output, offset, length, buffer_, kernelCopy_);
}

bool CLosslessJoiner::WriteBytes(CTaskFile& output, const void* data, std::uint64_t size) {
  if (output.WriteAll(data, size))
    return true;
  task_.Fail();
  task_.LogLine(LogLevel::kError, kDiskFullFormat);
  return false;
}

bool CLosslessJoiner::CheckOutput() {
  if (!output_)
    return false;
  const COutputCheck check = VerifyOutput(output_->staged.TemporaryPath());
  std::optional<std::string> error = check.error;
  if (!error && (check.audioFrames != totalFrames_ || check.audioBytes != totalBytes_)) {
    error = "planned " + std::to_string(totalFrames_) + " frames and " +
            std::to_string(totalBytes_) + " bytes, the file holds " +
            std::to_string(check.audioFrames) + " frames and " + std::to_string(check.audioBytes) +
            " bytes";
  }
  if (!error)
    return true;
  task_.LogLine(LogLevel::kError, kOutputCheckFailedFormat, error->c_str());
  task_.Fail();
  return false;
}

void CLosslessJoiner::AddProgress(double samples) {
  const auto delta = static_cast<std::int64_t>(samples);
  task_.AddProcessed(delta, task_.SamplesToSeconds(delta));
}

void CLosslessJoiner::ReportIfDue() {
  const std::int64_t now = task_.NowMs();
  if (now - lastReport_ > kReportIntervalMs) {
    task_.ReportProgress(0, false);
    lastReport_ = now;
  }
}

}  // namespace

void RunLosslessJoin(CConversionTask& task, const LosslessJoinOptions& options) {
  static const CTaskSettings kDefaults;
  const std::shared_ptr<const CTaskSettings> snapshot = task.job ? task.job->settings : nullptr;
  CLosslessJoiner(task, snapshot ? *snapshot : kDefaults, options).Run();
}

void RegisterLosslessJoin(TaskBodies& bodies) {
  bodies.losslessJoin = [](CConversionTask& task) { RunLosslessJoin(task); };
}

}  // namespace sundrel
