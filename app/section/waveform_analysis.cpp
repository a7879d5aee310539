#include "app/section/waveform_analysis.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <utility>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

namespace {

constexpr double kFullScale = 2147483648.0;
constexpr auto kPublishInterval = std::chrono::milliseconds(100);

using DecoderHandle = Mpg123Handle;

std::uint64_t BucketSize(const WaveformRequest& request) {
  const std::uint64_t count = std::max<std::uint64_t>(request.bucketCount, 1);
  return std::max<std::uint64_t>(1, (request.lengthSamples + count - 1) / count);
}

// What the lossless cutter's frame walk sees of the section: the frame the scan starts at
// and the frames an amplitude cut would put into pieces.
struct CutterView {
  int samplesPerFrame = 0;
  std::int64_t scanFirstFrame = 0;  // in decoded frames, the VBR frame counting as one
  std::vector<CutPiece> pieces;
  std::vector<std::uint64_t> walkOffsets;  // byte offset of every walked frame
};

}  // namespace

std::optional<double> WaveformVerdicts::LevelDbAt(std::uint64_t sample) const {
  if (samplesPerBlock <= 0)
    return std::nullopt;
  const std::int64_t offset = static_cast<std::int64_t>(sample) - firstBlockSample;
  if (offset < 0)
    return std::nullopt;
  const auto block = static_cast<std::size_t>(offset / samplesPerBlock);
  if (block >= blockDb.size())
    return std::nullopt;
  return blockDb[block];
}

std::vector<PeakBucket> EnvelopeColumns(const std::vector<PeakBucket>& buckets,
                                        std::uint64_t samplesPerBucket, std::uint64_t length,
                                        int width) {
  std::vector<PeakBucket> columns(static_cast<std::size_t>(std::max(width, 0)),
                                  PeakBucket{1.0f, -1.0f});
  if (width <= 0 || length == 0 || samplesPerBucket == 0)
    return columns;
  const auto w = static_cast<unsigned __int128>(width);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    const auto from = static_cast<std::uint64_t>(c * static_cast<unsigned __int128>(length) / w);
    auto to = static_cast<std::uint64_t>((c + 1) * static_cast<unsigned __int128>(length) / w);
    to = std::max(to, from + 1);
    const std::uint64_t firstBucket = from / samplesPerBucket;
    const std::uint64_t lastBucket =
        std::min<std::uint64_t>((to - 1) / samplesPerBucket + 1, buckets.size());
    for (std::uint64_t b = firstBucket; b < lastBucket; ++b) {
      columns[c].min = std::min(columns[c].min, buckets[b].min);
      columns[c].max = std::max(columns[c].max, buckets[b].max);
    }
  }
  return columns;
}

CWaveformAnalysis::CWaveformAnalysis(const WaveformRequest& request, std::function<void()> wake)
    : request_(request), wake_(std::move(wake)), samplesPerBucket_(BucketSize(request)) {}

CWaveformAnalysis::~CWaveformAnalysis() {
  Stop();
}

void CWaveformAnalysis::Start() {
  if (worker_.joinable())
    return;
  running_.store(true, std::memory_order_release);
  worker_ = std::thread([this] { Run(); });
}

void CWaveformAnalysis::Stop() {
  running_.store(false, std::memory_order_release);
  if (worker_.joinable())
    worker_.join();
}

std::vector<PeakBucket> CWaveformAnalysis::TakeBuckets() {
  std::lock_guard guard(lock_);
  wakePending_.store(false, std::memory_order_release);
  return std::exchange(pending_, {});
}

std::optional<WaveformVerdicts> CWaveformAnalysis::TakeVerdicts() {
  std::lock_guard guard(lock_);
  return std::exchange(verdicts_, std::nullopt);
}

namespace {

// The shared body of the worker and RunNow: `keepGoing` is asked once per frame,
// `deliver` gets every finished bucket run.
template <typename KeepGoing, typename Deliver>
WaveformVerdicts Analyse(const WaveformRequest& request, std::uint64_t samplesPerBucket,
                         KeepGoing keepGoing, Deliver deliver) {
  WaveformVerdicts verdicts;
  const int channels = request.channels;
  if (channels != 1 && channels != 2) {
    verdicts.error = "Invalid Format!";
    return verdicts;
  }
  const std::uint64_t trackStartSample = request.isCueTrack ? request.trackStartSample : 0;
  const auto trackStart =
      static_cast<std::int64_t>(trackStartSample / static_cast<unsigned>(channels));
  const std::int64_t cutLength =
      request.isCueTrack ? static_cast<std::int64_t>(request.lengthSamples) * channels : 0;

  // The frame walk of the lossless cutter over the section an amplitude cut of this row
  // would take.
  CutterView cutter;
  std::unique_ptr<CMPASource> source;
  CSourceFacts facts;
  try {
    source = std::make_unique<CMPASource>(request.path);
    facts = GatherSourceFacts(*source);
  } catch (const CMPAException& e) {
    verdicts.error = e.GetErrorDescription();
    return verdicts;
  }
  if (!facts.firstAudioFrame) {
    verdicts.error = "No audio frame";
    return verdicts;
  }
  cutter.samplesPerFrame = facts.firstAudioFrame->header.samplesPerFrame;
  const int spf = cutter.samplesPerFrame;
  const bool hasVBRFrame = facts.HasVBRFrame();
  // The cutter's section on the file's frame grid (a VBR frame is no part of it).
  const SectionFrames section =
      SectionFramesOf(static_cast<std::int64_t>(trackStartSample), cutLength, channels, spf);
  const std::int64_t startSteps = section.first;
  cutter.scanFirstFrame = startSteps + (hasVBRFrame ? 1 : 0);
  // 0: no limit; a section of no frames has nothing to scan.
  const std::int64_t limit = section.count.value_or(0);
  if (section.count && *section.count == 0) {
    verdicts.error = "No audio frame";
    return verdicts;
  }

  // Decoding starts at the frame that holds the track's first sample (or at the scan's
  // first frame, whichever is earlier), so one pass gives both envelope and verdicts.
  const std::int64_t decodeFirstFrame =
      std::min<std::int64_t>(trackStart / spf, cutter.scanFirstFrame);
  EnsureMpg123Initialized();
  int error = MPG123_OK;
  DecoderHandle decoder(mpg123_new(nullptr, &error));
  if (!decoder) {
    verdicts.error = mpg123_plain_strerror(error);
    return verdicts;
  }
  if (!ConfigureScanDecoder(decoder.get(), request.sampleRate, channels, MPG123_ENC_SIGNED_32)) {
    verdicts.error = "Invalid Format!";
    return verdicts;
  }
  if (mpg123_open(decoder.get(), request.path.c_str()) != MPG123_OK ||
      (decodeFirstFrame > 0 &&
       mpg123_seek(decoder.get(), static_cast<off_t>(decodeFirstFrame * spf), SEEK_SET) < 0)) {
    verdicts.error = mpg123_strerror(decoder.get());
    return verdicts;
  }

  const auto blockSize = static_cast<std::size_t>(spf) * static_cast<std::size_t>(channels);
  const std::int64_t skipBlocks = cutter.scanFirstFrame - decodeFirstFrame;
  std::vector<std::int32_t> block;
  block.reserve(blockSize);
  std::int64_t blockIndex = 0;  // blocks decoded from decodeFirstFrame on
  std::vector<std::uint8_t> loud;
  std::vector<float> levels;
  auto judge = [&](std::span<const std::int32_t> samples) {
    if (blockIndex++ < skipBlocks)
      return;
    if (limit > 0 && static_cast<std::int64_t>(levels.size()) >= limit)
      return;
    const float level = BlockLevel(samples);
    levels.push_back(10.0f * level);
    loud.push_back(IsLoudLevel(level, request.settings.thresholdDb) ? 1 : 0);
  };

  std::vector<PeakBucket> fresh;
  // The bucket in progress, in the decoder's integers: converted once when it closes.
  std::int32_t low = INT32_MAX;
  std::int32_t high = INT32_MIN;
  std::uint64_t inBucket = 0;
  auto closeBucket = [&] {
    fresh.push_back({static_cast<float>(low / kFullScale), static_cast<float>(high / kFullScale)});
    low = INT32_MAX;
    high = INT32_MIN;
    inBucket = 0;
  };
  std::int64_t position = decodeFirstFrame * spf - trackStart;  // per channel, relative
  const auto length = static_cast<std::int64_t>(request.lengthSamples);
  const auto stride = static_cast<std::size_t>(channels);

  while (keepGoing()) {
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int result = mpg123_decode_frame(decoder.get(), &frameNumber, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (audio && bytes > 0) {
      const std::span<const std::int32_t> samples(reinterpret_cast<const std::int32_t*>(audio),
                                                  bytes / sizeof(std::int32_t));
      const auto frames = static_cast<std::int64_t>(samples.size() / stride);
      // Runs of whole sample frames that fall into one bucket and into the track.
      std::int64_t f = std::max<std::int64_t>(0, -position);
      while (f < frames && position + f < length) {
        const auto run =
            std::min<std::int64_t>({frames - f, length - position - f,
                                    static_cast<std::int64_t>(samplesPerBucket - inBucket)});
        const std::int32_t* at = samples.data() + static_cast<std::size_t>(f) * stride;
        for (std::size_t i = 0; i < static_cast<std::size_t>(run) * stride; ++i) {
          low = std::min(low, at[i]);
          high = std::max(high, at[i]);
        }
        f += run;
        inBucket += static_cast<std::uint64_t>(run);
        if (inBucket == samplesPerBucket)
          closeBucket();
      }
      position += frames;
      if (block.empty() && samples.size() == blockSize) {
        judge(samples);  // the usual case: one frame is one block
      } else {
        for (std::size_t i = 0; i < samples.size();) {
          const std::size_t take = std::min(blockSize - block.size(), samples.size() - i);
          block.insert(block.end(), samples.begin() + static_cast<std::ptrdiff_t>(i),
                       samples.begin() + static_cast<std::ptrdiff_t>(i + take));
          i += take;
          if (block.size() == blockSize) {
            judge(block);
            block.clear();
          }
        }
      }
      if (!fresh.empty())
        deliver(fresh, false);
    }
    if (result == MPG123_OK)
      continue;
    if (result != MPG123_DONE)
      verdicts.error = mpg123_strerror(decoder.get());
    break;
  }
  if (!block.empty())
    judge(block);
  if (inBucket > 0)
    closeBucket();
  deliver(fresh, true);
  decoder.reset();
  if (!keepGoing())
    return verdicts;

  verdicts.samplesPerBlock = spf;
  verdicts.firstBlockSample = cutter.scanFirstFrame * spf - trackStart;
  verdicts.blockDb = std::move(levels);
  verdicts.blockLoud = std::move(loud);

  // Quiet passages: maximal quiet runs that last the "Dur" the scan asks for.
  const CutMarkRules rules =
      ScanCutMarkRules(request.settings, request.sampleRate, channels, static_cast<int>(blockSize));
  auto toSpan = [&](std::int64_t firstBlock, std::int64_t blocks) {
    const std::int64_t from =
        std::max<std::int64_t>(0, verdicts.firstBlockSample + firstBlock * spf);
    const std::int64_t to =
        std::min(length, verdicts.firstBlockSample + (firstBlock + blocks) * spf);
    return SectionSpan{static_cast<std::uint64_t>(from),
                       static_cast<std::uint64_t>(std::max<std::int64_t>(0, to - from))};
  };
  const auto blocks = static_cast<std::int64_t>(verdicts.blockLoud.size());
  for (std::int64_t b = 0; b < blocks;) {
    if (verdicts.blockLoud[static_cast<std::size_t>(b)]) {
      ++b;
      continue;
    }
    std::int64_t e = b;
    while (e < blocks && !verdicts.blockLoud[static_cast<std::size_t>(e)])
      ++e;
    if (e - b >= rules.silenceBlocks)
      verdicts.quietPassages.push_back(toSpan(b, e - b));
    b = e;
  }

  // The pieces: the scan's marks through the cutter's planner, over the cutter's walk.
  const CutMarkResult marks = BuildCutMarks(verdicts.blockLoud, rules);
  CutRules cutRules;
  cutRules.splitByMode = true;
  cutRules.mode = kCutByAmplitude;
  cutRules.cutMarks = marks.marks;
  CutPlanner planner(cutRules);
  try {
    CFrameStepper stepper(*source);
    std::optional<CMPAFrameRef> frame = facts.firstAudioFrame;
    for (std::int64_t i = 0; i < startSteps && frame; ++i)
      frame = stepper.LocateNext(*frame);
    std::int64_t walked = 0;
    while (frame && keepGoing()) {
      planner.AddFrame(frame->offset, frame->frameLength, frame->header.bitrate);
      cutter.walkOffsets.push_back(frame->offset);
      ++walked;
      if (limit > 0 && walked >= limit)
        break;
      frame = stepper.LocateNext(*frame);
    }
  } catch (const CMPAException& e) {
    verdicts.error = e.GetErrorDescription();
  }
  for (const CutPiece& piece : planner.Finish()) {
    const auto at =
        std::lower_bound(cutter.walkOffsets.begin(), cutter.walkOffsets.end(), piece.offset);
    const std::int64_t first = at - cutter.walkOffsets.begin();
    verdicts.pieces.push_back(toSpan(first, piece.frameCount));
  }
  return verdicts;
}

}  // namespace

void CWaveformAnalysis::Run() {
  auto last = std::chrono::steady_clock::now();
  WaveformVerdicts verdicts;
  // Nothing may leave the worker: an escaped exception would end the program.
  try {
    verdicts = Analyse(
        request_, samplesPerBucket_, [this] { return running_.load(std::memory_order_acquire); },
        [this, &last](std::vector<PeakBucket>& fresh, bool force) {
          const auto now = std::chrono::steady_clock::now();
          if (!force && now - last < kPublishInterval)
            return;
          last = now;
          {
            std::lock_guard guard(lock_);
            pending_.insert(pending_.end(), fresh.begin(), fresh.end());
          }
          fresh.clear();
          if (!wakePending_.exchange(true) && wake_)
            wake_();
        });
  } catch (const std::exception& e) {
    verdicts = WaveformVerdicts{};
    verdicts.error = e.what();
  } catch (...) {
    verdicts = WaveformVerdicts{};
    verdicts.error = "unknown failure";
  }
  {
    std::lock_guard guard(lock_);
    verdicts_ = std::move(verdicts);
  }
  if (wake_)
    wake_();
}

WaveformVerdicts CWaveformAnalysis::RunNow(const WaveformRequest& request,
                                           std::vector<PeakBucket>* buckets) {
  return Analyse(
      request, BucketSize(request), [] { return true; },
      [buckets](std::vector<PeakBucket>& fresh, bool) {
        if (buckets)
          buckets->insert(buckets->end(), fresh.begin(), fresh.end());
        fresh.clear();
      });
}

}  // namespace sundrel
