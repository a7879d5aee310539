#include "engine/tasks/amplitude_scan.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/frame_runs.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/ring_buffer.h"
#include "engine/tasks/run_levels.h"
#include "engine/tasks/stream_frames.h"
#include "engine/tasks/threshold_choice.h"

namespace sundrel {

namespace {

// Interleaved samples of one block: a frame's worth, so that block k is frame k.
std::int64_t BlockSamples(const CConversionTask& task) {
  return static_cast<std::int64_t>(task.samplesPerFrame) * task.channels;
}

constexpr auto kRingPoll = std::chrono::milliseconds(1);
constexpr std::int64_t kScanReportIntervalMs = 500;

using DecoderHandle = Mpg123Handle;

// A decoder that hands out every frame of the file, the info frame included, untrimmed, as
// interleaved signed 32-bit samples of the task's rate and channel count; given `frames`, it
// sees those only. Empty after a failure, which has been logged.
DecoderHandle OpenDecoder(CConversionTask& task, const std::optional<DecodableFrames>& frames) {
  EnsureMpg123Initialized();
  int error = MPG123_OK;
  DecoderHandle handle(mpg123_new(nullptr, &error));
  if (!handle) {
    task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_plain_strerror(error));
    task.Fail();
    return nullptr;
  }
  if (!ConfigureScanDecoder(handle.get(), task.sampleRate, task.channels, MPG123_ENC_SIGNED_32)) {
    task.LogLine(LogLevel::kError, kInvalidFormatFormat);
    task.Fail();
    return nullptr;
  }
  const int opened = frames ? OpenFileRuns(handle.get(), task.sourcePath, frames->runs)
                            : OpenBufferedFile(handle.get(), task.sourcePath);
  if (opened != MPG123_OK) {
    task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_strerror(handle.get()));
    task.Fail();
    return nullptr;
  }
  return handle;
}

// The analysis thread of the single decoder: one level per block (BlockSamples)
// samples taken from the ring, until the decoder is done and the ring is empty, or the task
// stops.
void AnalyseBlocks(CConversionTask& task, SampleRing& ring, const std::atomic<bool>& producing,
                   std::vector<float>& levels) {
  const std::size_t blockSize = static_cast<std::size_t>(BlockSamples(task));
  std::vector<std::int32_t> block(blockSize);
  std::int64_t lastReport = task.NowMs();
  int reportCounter = 0;
  while (task.IsRunning()) {
    if (!task.WaitWhilePaused())
      break;
    if (ring.Readable() < blockSize && producing.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(kRingPoll);
      continue;
    }
    const std::size_t count = ring.Read(block.data(), blockSize);
    if (count == 0)
      break;
    levels.push_back(BlockLevel(std::span<const std::int32_t>(block.data(), count)));
    const auto samples = static_cast<std::int64_t>(count);
    task.AddProcessed(samples, task.SamplesToSeconds(samples));
    const std::int64_t now = task.NowMs();
    if (now - lastReport >= kScanReportIntervalMs) {
      lastReport = now;
      task.ReportProgress(reportCounter++, false);
    }
  }
}

// Decodes into the ring while the task runs; stops at the end of the section or of the
// stream. Frames are taken straight from the decoder's own buffer, one at a time, so that
// the samples are copied once on their way into the ring. A decoder error is logged and
// fails the task: marks from part of the audio would cut at the wrong places.
void Decode(CConversionTask& task, SampleRing& ring, mpg123_handle* decoder,
            const CScanRange& range) {
  // Room for the largest frame the decoder can hand out.
  const std::size_t frameRoom =
      std::min(std::max<std::size_t>(mpg123_outblock(decoder), 4096) / sizeof(std::int32_t),
               ring.Capacity());
  const bool limited = range.frameLimit > 0;
  std::int64_t remaining = limited ? range.frameLimit * BlockSamples(task) : 0;

  while (task.IsRunning()) {
    if (limited && remaining <= 0)
      break;
    if (ring.FreeRoom() < frameRoom) {
      std::this_thread::sleep_for(kRingPoll);
      continue;
    }
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int result = mpg123_decode_frame(decoder, &frameNumber, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (audio && bytes > 0) {
      std::size_t count = bytes / sizeof(std::int32_t);
      if (limited)
        count = static_cast<std::size_t>(std::min<std::int64_t>(remaining, count));
      // The decoder wrote these bytes as 32-bit samples into its aligned output buffer.
      ring.Write(reinterpret_cast<const std::int32_t*>(audio), count);
      remaining -= static_cast<std::int64_t>(count);
    }
    if (result == MPG123_OK)
      continue;
    if (result != MPG123_DONE) {
      task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_strerror(decoder));
      task.Fail();
    }
    break;
  }
}

// The section on one decoder: this thread decodes into a ring, one analysis thread measures.
void ScanOnOneDecoder(CConversionTask& task, const CScanRange& range,
                      const std::optional<DecodableFrames>& frames, std::vector<float>& levels) {
  levels.clear();
  auto ring = std::make_unique<SampleRing>(kScanRingCapacity);
  DecoderHandle decoder = OpenDecoder(task, frames);
  if (!decoder)
    return;
  if (range.firstFrame > 0 &&
      mpg123_seek(decoder.get(), static_cast<off_t>(range.firstFrame * task.samplesPerFrame),
                  SEEK_SET) < 0) {
    task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_strerror(decoder.get()));
    task.Fail();
    return;
  }

  std::atomic<bool> producing{true};
  std::thread analysis;
  // Whatever happens below, the analysis thread learns that no more samples come and is
  // joined before the levels are read.
  struct StopProducing {
    std::atomic<bool>& producing;
    std::thread& analysis;
    ~StopProducing() {
      producing.store(false, std::memory_order_release);
      if (analysis.joinable())
        analysis.join();
    }
  } stop{producing, analysis};
  task.StartHelperThread(analysis, [&task, &ring, &producing, &levels] {
    AnalyseBlocks(task, *ring, producing, levels);
  });
  Decode(task, *ring, decoder.get(), range);
}

// The section in runs of frames side by side. kMatched leaves the levels of the whole
// section; otherwise the progress the runs added is taken back.
FrameRunsOutcome ScanInRuns(CConversionTask& task, const CScanRange& range, int wantedRuns,
                            std::vector<float>& levels, int& usedRuns) {
  const std::optional<StreamFrames> stream =
      CountStreamFrames(task.sourcePath, [&task] { return task.IsRunning(); });
  if (!stream || !task.IsRunning())
    return task.IsRunning() ? FrameRunsOutcome::kMismatch : FrameRunsOutcome::kStopped;
  const bool openEnd = range.frameLimit <= 0;
  const std::int64_t end =
      openEnd ? stream->frames : std::min(stream->frames, range.firstFrame + range.frameLimit);
  FrameRunsSetup setup;
  setup.path = task.sourcePath;
  setup.sampleRate = task.sampleRate;
  setup.channels = task.channels;
  setup.samplesPerFrame = task.samplesPerFrame;
  const std::int64_t leadIn =
      SettlingFrames(stream->layer, task.samplesPerFrame, task.sampleRate, task.channels);
  // The last run ends where one decoder would: at the limit, or at the end of the stream.
  setup.runs = PlanFrameRuns(range.firstFrame, end, wantedRuns, leadIn, true,
                             DecoderPreframes(stream->layer), stream->phaseOffsets);
  if (!openEnd && !setup.runs.empty())
    setup.runs.back().end = range.firstFrame + range.frameLimit;
  if (setup.runs.size() < 2)
    return FrameRunsOutcome::kMismatch;

  const std::size_t blockSize = static_cast<std::size_t>(BlockSamples(task));
  std::vector<RunLevels> runLevels(setup.runs.size(), RunLevels(blockSize));
  std::atomic<std::int64_t> added{0};
  const auto addProcessed = [&task, &added](std::size_t count) {
    if (count == 0)
      return;
    const auto samples = static_cast<std::int64_t>(count);
    added.fetch_add(samples, std::memory_order_relaxed);
    task.AddProcessed(samples, task.SamplesToSeconds(samples));
  };

  FrameRunHooks hooks;
  hooks.startThread = [&task](std::thread& slot, std::function<void()> work) {
    task.StartHelperThread(slot, std::move(work));
  };
  hooks.keepGoing = [&task] { return task.IsRunning() && task.WaitWhilePaused(); };
  hooks.samples = [&](std::size_t run, std::span<const std::int32_t> samples) {
    addProcessed(runLevels[run].Add(samples));
  };
  std::int64_t lastReport = task.NowMs();
  int reportCounter = 0;
  hooks.tick = [&] {
    const std::int64_t now = task.NowMs();
    if (now - lastReport >= kScanReportIntervalMs) {
      lastReport = now;
      task.ReportProgress(reportCounter++, false);
    }
  };

  const FrameRunsOutcome outcome = DecodeFrameRuns(setup, hooks);
  if (outcome == FrameRunsOutcome::kMatched) {
    addProcessed(runLevels.back().Finish());
    levels.clear();
    for (RunLevels& run : runLevels)
      levels.insert(levels.end(), run.Levels().begin(), run.Levels().end());
    usedRuns = static_cast<int>(setup.runs.size());
  } else {
    const std::int64_t back = added.load();
    task.AddProcessed(-back, -task.SamplesToSeconds(back));
  }
  return outcome;
}

// Names the stretch of "Dur" that came nearest to being quiet, where none was.
void LogQuietestStretch(CConversionTask& task, LogLevel level, const CTaskSettings& settings,
                        const CScanRange& range, const ThresholdChoice& choice) {
  if (!choice.quietest || task.sampleRate <= 0)
    return;
  // Quiet enough but too near the previous cut ("MinDur"): not a passage the line could name.
  if (!settings.autoThreshold &&
      !IsLoudLevel(static_cast<float>(choice.quietest->loudestDb / 10.0), settings.thresholdDb))
    return;
  const std::int64_t frame = range.firstFrame - range.leadingFrames + choice.quietest->firstBlock;
  const double seconds = static_cast<double>(frame) * task.samplesPerFrame / task.sampleRate;
  const std::string start = FormatStretchStart(seconds);
  if (settings.autoThreshold)
    task.LogLine(level, kQuietestStretchAutoFormat, settings.silenceSeconds, start.c_str(),
                 choice.quietest->loudestDb);
  else
    task.LogLine(level, kQuietestStretchFormat, settings.thresholdDb, settings.silenceSeconds,
                 settings.silenceSeconds, start.c_str(), choice.quietest->loudestDb);
}

}  // namespace

bool ConfigureScanDecoder(mpg123_handle* handle, int sampleRate, int channels, int encoding) {
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_IGNORE_INFOFRAME, 0);
  if (channels != 1 && channels != 2)
    return false;
  const int layout = channels == 1 ? MPG123_MONO : MPG123_STEREO;
  return mpg123_format_none(handle) == MPG123_OK &&
         mpg123_format(handle, sampleRate, layout, encoding) == MPG123_OK &&
         (mpg123_format_support(handle, sampleRate, encoding) & layout) != 0;
}

CutMarkRules ScanCutMarkRules(const CTaskSettings& settings, int sampleRate, int channels,
                              int blockSamples) {
  CutMarkRules rules;
  rules.silenceBlocks =
      SecondsToBlocks(settings.silenceSeconds, sampleRate, channels, blockSamples);
  rules.minLengthBlocks =
      SecondsToBlocks(settings.minPieceSeconds, sampleRate, channels, blockSamples);
  rules.minDurActive = settings.minPieceSeconds > 0;
  rules.deleteSilence = settings.deleteSilence;
  return rules;
}

CAmplitudeScanResult RunAmplitudeScan(CConversionTask& task, const CTaskSettings& settings,
                                      const CScanRange& range, int runs) {
  CAmplitudeScanResult result;
  if (BlockSamples(task) <= 0) {
    task.LogLine(LogLevel::kError, kInvalidFormatFormat);
    task.Fail();
    return result;
  }
  const int wantedRuns =
      runs > 0 ? runs : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  // Left to itself the decoder takes false sync words in damage between frames, or in
  // garbage after the audio, for frames: they decode into bursts of noise that break a quiet
  // passage, and every block after them is no longer the frame of the same number. So the
  // decoder is given the stream's frames only; a damaged file is decoded on one decoder,
  // since the runs read the file as it is.
  const std::optional<DecodableFrames> frames =
      FindDecodableFrames(task.sourcePath, [&task] { return task.IsRunning(); });
  const bool damaged = frames && !frames->leftOut.empty();
  FrameRunsOutcome outcome = FrameRunsOutcome::kMismatch;
  if (wantedRuns > 1 && !damaged && task.IsRunning())
    outcome = ScanInRuns(task, range, wantedRuns, result.levels, result.runs);
  if (outcome == FrameRunsOutcome::kMismatch && task.IsRunning()) {
    ScanOnOneDecoder(task, range, frames, result.levels);
    result.runs = 1;
  }

  const CutMarkRules rules = ScanCutMarkRules(settings, task.sampleRate, task.channels,
                                              static_cast<int>(BlockSamples(task)));
  result.silenceBlocks = static_cast<int>(std::min<std::int64_t>(rules.silenceBlocks, INT32_MAX));
  result.minLengthBlocks =
      static_cast<int>(std::min<std::int64_t>(rules.minLengthBlocks, INT32_MAX));
  std::optional<ThresholdChoice> choice;
  if (settings.autoThreshold) {
    choice = ChooseThreshold(result.levels, 10.0, rules.silenceBlocks);
    result.thresholdDb = choice->thresholdDb;
  } else {
    result.thresholdDb = settings.thresholdDb;
  }
  result.blockLoud.reserve(result.levels.size());
  for (const float level : result.levels)
    result.blockLoud.push_back(!result.thresholdDb || IsLoudLevel(level, *result.thresholdDb) ? 1
                                                                                              : 0);
  CutMarkResult marks = BuildCutMarks(result.blockLoud, rules);
  result.cutMarks = std::move(marks.marks);

  if (!task.IsRunning())
    return result;
  task.PostCell(kCellStatus, kStatusCutting);
  if (choice && result.thresholdDb)
    task.LogLine(LogLevel::kSuccess, kThresholdChosenFormat, *result.thresholdDb);
  if (marks.silentSectionDetected && !marks.wholeFileQuiet)
    return result;
  if (choice && !result.thresholdDb) {
    const LogLevel level = settings.stopIfNoCutPoint ? LogLevel::kWarning : LogLevel::kSuccess;
    if (settings.stopIfNoCutPoint)
      task.Fail();
    task.LogLine(level, kNoQuietModeFormat);
    LogQuietestStretch(task, level, settings, range, *choice);
    return result;
  }
  if (!settings.stopIfNoCutPoint)
    return result;
  if (!marks.silentSectionDetected) {
    task.Fail();
    task.LogLine(LogLevel::kWarning, kNoCutPointFormat);
    if (!choice)
      choice = ChooseThreshold(result.levels, 10.0, rules.silenceBlocks);
    LogQuietestStretch(task, LogLevel::kWarning, settings, range, *choice);
  } else {
    task.Fail();
    task.LogLine(LogLevel::kWarning, kWholeFileQuietFormat, *result.thresholdDb);
  }
  return result;
}

}  // namespace sundrel
