// The decode stage of the lossy join and the task body that runs it.
#include <mpg123.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <new>
#include <vector>

#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/lossy_shared.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/stream_frames.h"

namespace sundrel {

namespace {

constexpr const char* kTroubleFormat = "%s Trouble with mpg123: %s";
// The decoder gave up before the end of a source (a read error, or a stream it cannot go
// on with): the join goes on, but the user must learn that this source came out shorter.
constexpr const char* kDecodeStoppedFormat = "%s Decoding of %s stopped early: %s";
constexpr const char* kInvalidFormat = "%s Invalid Format!";
constexpr const char* kDecodeErrorFormat = "%s An error occurred while decoding %s";
constexpr const char* kCueSheetFailedFormat = "%s Error creating file %s";
constexpr const char* kCreateFailedFormat = "%s Error creating file %s: %s";

// Samples per read when libmpg123 does not say.
constexpr std::size_t kFallbackReadSamples = 1152 * 2;

bool ValidFormat(int sampleRate, int channels) {
  return sampleRate > 0 && (channels == 1 || channels == 2);
}

using DecoderHandle = Mpg123Handle;

// Waits (1 ms at a time) until sampleRing has room for `count` samples. False when the
// task stopped meanwhile.
bool WaitForRoom(CLossyPipeline& pipeline, std::size_t count) {
  const CConversionTask& task = pipeline.task;
  while (pipeline.sampleRing->FreeRoom() < count) {
    if (!task.IsRunning())
      return false;
    PollPause();
  }
  return task.IsRunning();
}

// Writes `count` zero samples to sampleRing, a block at a time.
void WriteSilence(CLossyPipeline& pipeline, std::uint64_t count, std::vector<std::int32_t>& block) {
  std::fill(block.begin(), block.end(), 0);
  while (count > 0 && pipeline.task.IsRunning()) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(count, block.size()));
    if (!WaitForRoom(pipeline, n))
      return;
    pipeline.sampleRing->Write(block.data(), n);
    count -= n;
  }
}

// True when writing `path` would hit a file that is there already, or one of the sources.
bool OutputTaken(const CConversionTask& task, const std::string& path) {
  std::error_code ec;
  if (std::filesystem::exists(path, ec))
    return true;
  for (const CFileToBeJoin& source : task.joinSources)
    if (IsSameFile(path, source.path))
      return true;
  return false;
}

bool SourceFormatDiffers(const CConversionTask& task) {
  for (const CFileToBeJoin& source : task.joinSources)
    if (source.sampleRate != task.outputSampleRate || source.channels != task.outputChannels)
      return true;
  return false;
}

// Gives the encoder's finished output its final name; a failure fails the task.
void PublishLossyOutput(CLossyPipeline& pipeline) {
  CConversionTask& task = pipeline.task;
  COutputCreation& output = *pipeline.output;
  const std::string temporary = output.staged.TemporaryPath();
  switch (PublishOutput(output, LossySettings(task).whenOutputExists,
                        task.job ? &task.job->outputClaims : nullptr)) {
    case PublishStatus::kPublished:
      break;
    case PublishStatus::kExistsStop:
      task.StopOnExistingOutput(output.path);
      return;
    case PublishStatus::kFailed:
      task.LogLine(LogLevel::kError, kCreateFailedFormat, output.path.c_str(),
                   SystemErrorText(output.error).c_str());
      task.Fail();
      return;
  }
  for (std::string& written : task.writtenFiles)
    if (written == temporary)
      written = output.path;
  if (output.path != task.outputPath) {
    task.outputPath = output.path;
    task.PostCell(kCellOutput, output.path);
  }
}

// Logs the stretches of `frames` that lie inside the part of `source` that is decoded.
void LogLeftOutInSection(CConversionTask& task, const CFileToBeJoin& source,
                         const DecodableFrames& frames) {
  const std::int64_t perFrame = std::int64_t{frames.samplesPerFrame} * source.channels;
  std::vector<LeftOutBytes> inSection;
  const auto start = static_cast<std::int64_t>(source.startSample);
  const auto length = static_cast<std::int64_t>(source.lengthSamples);
  for (const LeftOutBytes& stretch : frames.leftOut) {
    // Before its first frame, or after its last, a stretch is no part of the section.
    const std::int64_t at = stretch.framesBefore * perFrame;
    if (length == 0 || (at > start && at <= start + length))
      inSection.push_back(stretch);
  }
  LogLeftOutBytes(task, source.path, inSection, frames.samplesPerFrame, frames.sampleRate);
  // Decoded to its end, a file cut short gives less than its header promises.
  if (frames.headerClaim && length == 0)
    LogHeaderClaim(task, source.path, *frames.headerClaim, frames.samplesPerFrame,
                   frames.sampleRate);
}

void JoinIfJoinable(std::thread& thread) {
  if (thread.joinable())
    thread.join();
}

}  // namespace

CLossyPipeline::~CLossyPipeline() {
  JoinIfJoinable(task.convertThread);
  JoinIfJoinable(task.encodeThread);
}

void CLossyPipeline::Run() {
  // A throw fails the task as the main thread would, but here, so that the helper stages
  // stop and the partial output below goes too.
  task.RunGuarded([this] { DecodeTask(*this); });
  // Every stage ends before the task's closing line, so that it is the task's last report.
  JoinIfJoinable(task.convertThread);
  JoinIfJoinable(task.encodeThread);
  // What the encoder wrote is under its temporary name. After a cancel or a failure it is
  // a valid-looking file that holds only part of the join: it goes, and never gets the
  // name the user asked for.
  if (task.IsRunning() && output)
    PublishLossyOutput(*this);
  if (!task.IsRunning())
    task.writtenFiles.clear();
  output.reset();
  const CTaskSettings& settings = LossySettings(task);
  task.EndBody(kLossyOkFormat, [&] {
    if (settings.writeCueSheet && !task.WriteCueSheet(settings.joinSilenceSeconds))
      task.LogLine(LogLevel::kWarning, kCueSheetFailedFormat,
                   CueSheetPath(task.outputPath).c_str());
  });
}

void RunLossyJoin(CConversionTask& task) {
  CLossyPipeline(task).Run();
}

bool DecodeTask(CLossyPipeline& pipeline) {
  CConversionTask& task = pipeline.task;
  const CTaskSettings& settings = LossySettings(task);
  if (!ValidFormat(task.outputSampleRate, task.outputChannels)) {
    task.LogLine(LogLevel::kError, kInvalidFormat);
    task.Fail();
    return false;
  }
  // Samples that reach the encoder must be in the output's format; a source that differs
  // from it always goes through the converter, whatever the builder decided.
  pipeline.converts = task.needsConversion || SourceFormatDiffers(task);

  try {
    pipeline.sampleRing = std::make_unique<SampleRing>(kLossyRingCapacity);
    if (pipeline.converts)
      pipeline.convertedRing = std::make_unique<SampleRing>(kLossyRingCapacity);
  } catch (const std::bad_alloc&) {
    task.LogLine(LogLevel::kError, kOutOfMemoryFormat);
    task.Fail();
    return false;
  }
  pipeline.encoderInput =
      pipeline.converts ? pipeline.convertedRing.get() : pipeline.sampleRing.get();

  pipeline.decoding.store(true, std::memory_order_release);
  FlagLowerer decodingDone(pipeline.decoding);
  FlagLowerer sourceDone(pipeline.decodingSource);
  task.PostCell(kCellStatus, kStatusJoining);

  // The output name is fixed (nobody was asked for it): settle an existing file now.
  if (settings.joinUseDefaultName == 1 && OutputTaken(task, task.outputPath)) {
    if (settings.whenOutputExists == kFileExistsStop) {
      task.StopOnExistingOutput(task.outputPath);
      return false;
    }
    // "FileExists" 1 overwrites, but never one of the sources: such a name is renamed.
    const bool isSource =
        std::any_of(task.joinSources.begin(), task.joinSources.end(),
                    [&](const CFileToBeJoin& s) { return IsSameFile(task.outputPath, s.path); });
    if (settings.whenOutputExists == kFileExistsRename || isSource)
      task.outputPath = MakeUniquePath(task.outputPath);
  }

  bool result = true;
  try {
    task.PostCell(kCellOutput, task.outputPath);
    pipeline.encoding.store(true, std::memory_order_release);
    try {
      task.StartHelperThread(task.encodeThread, [&pipeline] { EncodeTask(pipeline); });
    } catch (...) {
      pipeline.encoding.store(false, std::memory_order_release);
      throw;
    }

    const std::size_t count = task.joinSources.size();
    for (std::size_t i = 0; i < count; ++i) {
      if (!task.IsRunning())
        break;
      if (!task.job || !task.job->running.load(std::memory_order_acquire)) {
        // The job was stopped under the task: what is encoded so far is not the join.
        result = false;
        break;
      }
      if (i > 0 && pipeline.converts)
        JoinIfJoinable(task.convertThread);
      pipeline.source = task.joinSources[i];
      const CFileToBeJoin& source = pipeline.source;
      task.PostCell(kCellSource, source.path);

      pipeline.decodingSource.store(true, std::memory_order_release);
      if (pipeline.converts) {
        // Raised here, not by the converter thread: the encoder must never see a moment
        // in which no producer is marked running while this source still has samples.
        pipeline.converting.store(true, std::memory_order_release);
        const SampleFormat input{source.sampleRate, source.channels};
        try {
          task.StartHelperThread(task.convertThread,
                                 [&pipeline, input] { ConvertTask(pipeline, input); });
        } catch (...) {
          pipeline.converting.store(false, std::memory_order_release);
          throw;
        }
      }
      std::uint64_t written = 0;
      if (!DecodeSource(pipeline, i + 1 == count, &written))
        result = false;
      // The cue sheet places the next track after what the decoder really gave (its output
      // trimmed of the encoder's delay and padding), not after a length in whole frames.
      task.joinSources[i].lengthSamples = written;
      pipeline.decodingSource.store(false, std::memory_order_release);
      if (!result)
        break;
    }
  } catch (...) {
    // Before the first source, the record's source names the join.
    const std::string& named =
        pipeline.source.path.empty() ? task.sourcePath : pipeline.source.path;
    task.LogLine(LogLevel::kError, kDecodeErrorFormat, named.c_str());
    result = false;
  }
  if (!result)
    task.Fail();
  return result;
}

bool DecodeSource(CLossyPipeline& pipeline, bool last, std::uint64_t* written) {
  CConversionTask& task = pipeline.task;
  const CFileToBeJoin& source = pipeline.source;
  const CTaskSettings& settings = LossySettings(task);
  const int rate = source.sampleRate;
  const int channels = source.channels;
  if (!EnsureMpg123Initialized()) {
    task.LogLine(LogLevel::kError, kTroubleFormat, mpg123_plain_strerror(MPG123_ERR));
    task.Fail();
    return false;
  }

  int error = MPG123_OK;
  DecoderHandle decoder(mpg123_new(nullptr, &error));
  mpg123_handle* mh = decoder.get();
  if (!mh) {
    task.LogLine(LogLevel::kError, kTroubleFormat, mpg123_plain_strerror(error));
    task.Fail();
    return false;
  }
  // Problems reach the task's log; the library prints nothing itself.
  mpg123_param(mh, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  if (!ValidFormat(rate, channels) || mpg123_format_none(mh) != MPG123_OK ||
      mpg123_format(mh, rate, channels, MPG123_ENC_SIGNED_32) != MPG123_OK ||
      mpg123_format_support(mh, rate, MPG123_ENC_SIGNED_32) == 0) {
    task.LogLine(LogLevel::kError, kInvalidFormat);
    task.Fail();
    return false;
  }
  // The decoder is given only the source's frames: left to itself it takes false sync
  // words in damage or in garbage after the audio for frames and plays them as noise, or
  // gives up after a damaged stretch and leaves the rest of the source out. What the frame
  // walk steps over is told to the log.
  const std::optional<DecodableFrames> frames =
      FindDecodableFrames(source.path, [&task] { return task.IsRunning(); });
  if (!task.IsRunning())
    return true;
  const int opened =
      frames ? OpenFileRuns(mh, source.path, frames->runs) : OpenBufferedFile(mh, source.path);
  if (opened != MPG123_OK) {
    task.LogLine(LogLevel::kError, kTroubleFormat, mpg123_strerror(mh));
    task.Fail();
    return false;
  }
  long gotRate = 0;
  int gotChannels = 0, gotEncoding = 0;
  if (mpg123_getformat(mh, &gotRate, &gotChannels, &gotEncoding) != MPG123_OK) {
    task.LogLine(LogLevel::kError, kTroubleFormat, mpg123_strerror(mh));
    task.Fail();
    return false;
  }
  // The samples are taken as (rate, channels) downstream: anything else would be noise.
  if (gotRate != rate || gotChannels != channels || gotEncoding != MPG123_ENC_SIGNED_32) {
    task.LogLine(LogLevel::kError, kInvalidFormat);
    task.Fail();
    return false;
  }

  std::size_t blockSamples = mpg123_outblock(mh) / sizeof(std::int32_t);
  blockSamples -= blockSamples % static_cast<std::size_t>(channels);
  if (blockSamples == 0)
    blockSamples = kFallbackReadSamples;
  std::vector<std::int32_t> block(blockSamples);

  const bool limited = source.lengthSamples != 0;
  std::uint64_t allowance = source.lengthSamples;
  if (limited &&
      mpg123_seek(mh, static_cast<off_t>(static_cast<std::int64_t>(source.startSample) / channels),
                  SEEK_SET) < 0) {
    task.LogLine(LogLevel::kError, kTroubleFormat, mpg123_strerror(mh));
    task.Fail();
    return false;
  }

  if (frames)
    LogLeftOutInSection(task, source, *frames);

  while (task.IsRunning() && (!limited || allowance > 0)) {
    const std::size_t n =
        limited ? static_cast<std::size_t>(std::min<std::uint64_t>(blockSamples, allowance))
                : blockSamples;
    if (!WaitForRoom(pipeline, n))
      break;
    std::size_t bytes = 0;
    const int rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(block.data()),
                               n * sizeof(std::int32_t), &bytes);
    const std::size_t got = std::min(n, bytes / sizeof(std::int32_t));
    pipeline.sampleRing->Write(block.data(), got);
    if (written)
      *written += got;
    if (limited)
      allowance -= got;
    if (rc == MPG123_OK)
      continue;
    if (rc == MPG123_NEW_FORMAT) {
      // Only the one format is enabled, so a "new" format is that one again.
      long newRate = 0;
      int newChannels = 0, newEncoding = 0;
      if (mpg123_getformat(mh, &newRate, &newChannels, &newEncoding) == MPG123_OK &&
          newRate == rate && newChannels == channels && newEncoding == MPG123_ENC_SIGNED_32)
        continue;
    }
    if (rc != MPG123_DONE)
      task.LogLine(LogLevel::kWarning, kDecodeStoppedFormat, source.path.c_str(),
                   rc == MPG123_ERR ? mpg123_strerror(mh) : mpg123_plain_strerror(rc));
    break;
  }

  if (settings.joinSilenceSeconds > 0 && !last) {
    const std::uint64_t silence =
        std::uint64_t(channels) * std::uint64_t(rate) * std::uint64_t(settings.joinSilenceSeconds);
    WriteSilence(pipeline, silence, block);
  }
  return true;
}

}  // namespace sundrel
