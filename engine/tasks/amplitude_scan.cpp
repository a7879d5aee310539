#include "engine/tasks/amplitude_scan.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/mpg123_library.h"

namespace sundrel {

namespace {

constexpr auto kRingPoll = std::chrono::milliseconds(1);
constexpr std::int64_t kScanReportIntervalMs = 500;

struct HandleCloser {
  void operator()(mpg123_handle* handle) const {
    mpg123_close(handle);
    mpg123_delete(handle);
  }
};
using DecoderHandle = std::unique_ptr<mpg123_handle, HandleCloser>;

// A decoder that hands out every frame of the file, the info frame included, untrimmed, as
// interleaved signed 32-bit samples of the task's rate and channel count. Empty after a
// failure, which has been logged.
DecoderHandle OpenDecoder(CConversionTask& task) {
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
  if (mpg123_open(handle.get(), task.sourcePath.c_str()) != MPG123_OK) {
    task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_strerror(handle.get()));
    task.Fail();
    return nullptr;
  }
  return handle;
}

// The analysis thread: one verdict per block of task.blockSamples samples taken from the
// ring, until the decoder is done and the ring is empty, or the task stops.
void AnalyseBlocks(CConversionTask& task, double db) {
  SampleRing& ring = *task.sampleRing;
  const std::size_t blockSize = static_cast<std::size_t>(task.blockSamples);
  std::vector<std::int32_t> block(blockSize);
  std::int64_t lastReport = task.NowMs();
  int reportCounter = 0;
  while (task.IsRunning()) {
    if (!task.WaitWhilePaused())
      break;
    if (ring.Readable() < blockSize && task.scanProducing.load(std::memory_order_acquire)) {
      std::this_thread::sleep_for(kRingPoll);
      continue;
    }
    const std::size_t count = ring.Read(block.data(), blockSize);
    if (count == 0)
      break;
    const float level = BlockLevel(std::span<const std::int32_t>(block.data(), count));
    task.blockLoud.push_back(IsLoudLevel(level, db) ? 1 : 0);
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
void Decode(CConversionTask& task, mpg123_handle* decoder, const CScanRange& range) {
  SampleRing& ring = *task.sampleRing;
  // Room for the largest frame the decoder can hand out.
  const std::size_t frameRoom =
      std::min(std::max<std::size_t>(mpg123_outblock(decoder), 4096) / sizeof(std::int32_t),
               ring.Capacity());
  const bool limited = range.frameLimit > 0;
  std::int64_t remaining = limited ? range.frameLimit * task.blockSamples : 0;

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

CutMarkRules ScanCutMarkRules(const CSettings& settings, int sampleRate, int channels,
                              int blockSamples) {
  CutMarkRules rules;
  rules.silenceBlocks = SecondsToBlocks(settings.dur, sampleRate, channels, blockSamples);
  rules.minLengthBlocks = SecondsToBlocks(settings.minDur, sampleRate, channels, blockSamples);
  rules.minDurActive = settings.minDur > 0;
  rules.deleteSilence = settings.delSil;
  return rules;
}

void RunAmplitudeScan(CConversionTask& task, const CSettings& settings, const CScanRange& range) {
  task.blockLoud.clear();
  task.cutMarks.clear();
  task.scanReadIndex = 0;
  if (!task.sampleRing || task.blockSamples <= 0) {
    task.LogLine(LogLevel::kError, kInvalidFormatFormat);
    task.Fail();
    return;
  }
  task.sampleRing->Reset();

  DecoderHandle decoder = OpenDecoder(task);
  if (!decoder)
    return;
  if (range.firstFrame > 0 &&
      mpg123_seek(decoder.get(), static_cast<off_t>(range.firstFrame * task.samplesPerFrame),
                  SEEK_SET) < 0) {
    task.LogLine(LogLevel::kError, kMpg123TroubleFormat, mpg123_strerror(decoder.get()));
    task.Fail();
    return;
  }

  task.scanProducing.store(true, std::memory_order_release);
  {
    // Whatever happens below, the analysis thread learns that no more samples come and is
    // joined before the verdicts are read.
    struct StopProducing {
      CConversionTask& task;
      ~StopProducing() {
        task.scanProducing.store(false, std::memory_order_release);
        if (task.scanThread.joinable())
          task.scanThread.join();
      }
    } stop{task};
    const double db = settings.db;
    task.StartHelperThread(task.scanThread, [&task, db] { AnalyseBlocks(task, db); });
    Decode(task, decoder.get(), range);
    decoder.reset();
  }

  const CutMarkRules rules =
      ScanCutMarkRules(settings, task.sampleRate, task.channels, task.blockSamples);
  task.silenceBlocks = static_cast<int>(std::min<std::int64_t>(rules.silenceBlocks, INT32_MAX));
  task.minLengthBlocks = static_cast<int>(std::min<std::int64_t>(rules.minLengthBlocks, INT32_MAX));
  CutMarkResult result = BuildCutMarks(task.blockLoud, rules);
  task.cutMarks = std::move(result.marks);

  if (!task.IsRunning())
    return;
  task.PostCell(kCellStatus, kStatusCutting);
  if (!settings.stop)
    return;
  if (!result.silentSectionDetected) {
    task.Fail();
    task.LogLine(LogLevel::kWarning, kNoCutPointFormat);
  } else if (result.wholeFileQuiet) {
    task.Fail();
    task.LogLine(LogLevel::kWarning, kWholeFileQuietFormat, settings.db);
  }
}

}  // namespace sundrel
