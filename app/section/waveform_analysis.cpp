#include "app/section/waveform_analysis.h"

#include <mpg123.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cmath>
#include <exception>
#include <memory>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_runs.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/run_levels.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/stream_frames.h"

namespace sundrel {

namespace {

constexpr double kFullScale = 2147483648.0;
constexpr auto kPublishInterval = std::chrono::milliseconds(100);
constexpr PeakBucket kUnreached{1.0f, -1.0f};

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

std::uint64_t BucketCountOf(std::uint64_t length, std::uint64_t samplesPerBucket) {
  return samplesPerBucket == 0 ? 0 : (length + samplesPerBucket - 1) / samplesPerBucket;
}

void MergeBuckets(std::vector<PeakBucket>& envelope, const WaveformBuckets& taken) {
  if (taken.restart)
    std::fill(envelope.begin(), envelope.end(), kUnreached);
  for (const BucketUpdate& update : taken.updates) {
    if (update.index >= envelope.size())
      continue;
    PeakBucket& bucket = envelope[static_cast<std::size_t>(update.index)];
    bucket.min = std::min(bucket.min, update.extremes.min);
    bucket.max = std::max(bucket.max, update.extremes.max);
  }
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

WaveformBuckets CWaveformAnalysis::TakeBuckets() {
  std::lock_guard guard(lock_);
  wakePending_.store(false, std::memory_order_release);
  return std::exchange(pending_, {});
}

std::optional<WaveformVerdicts> CWaveformAnalysis::TakeVerdicts() {
  std::lock_guard guard(lock_);
  return std::exchange(verdicts_, std::nullopt);
}

namespace {

// Where the analysis hands its envelope updates; Add and Restart from any thread.
class EnvelopeSink {
 public:
  virtual ~EnvelopeSink() = default;
  // Takes the updates out of `fresh`.
  virtual void Add(std::vector<BucketUpdate>& fresh) = 0;
  // What was added so far is void.
  virtual void Restart() = 0;
  // Called on the analysing thread about every kPublishInterval and at the end.
  virtual void Publish() = 0;
};

// The envelope of one decoder's samples from `position` on (per channel, relative to the
// track), cut into bucket updates; a bucket it reaches only in part gets a partial update.
class EnvelopeBuilder {
 public:
  EnvelopeBuilder(std::uint64_t samplesPerBucket, std::int64_t length, int channels,
                  std::int64_t position)
      : samplesPerBucket_(samplesPerBucket),
        length_(length),
        stride_(static_cast<std::size_t>(channels)),
        position_(position) {}

  void Add(std::span<const std::int32_t> samples) {
    const auto frames = static_cast<std::int64_t>(samples.size() / stride_);
    // Runs of whole sample frames that fall into one bucket and into the track.
    for (std::int64_t f = std::max<std::int64_t>(0, -position_);
         f < frames && position_ + f < length_;) {
      const std::int64_t at = position_ + f;
      const std::uint64_t bucket = static_cast<std::uint64_t>(at) / samplesPerBucket_;
      if (open_ && bucket != bucket_)
        Close();
      bucket_ = bucket;
      open_ = true;
      const auto bucketEnd = static_cast<std::int64_t>((bucket + 1) * samplesPerBucket_);
      const std::int64_t run = std::min({frames - f, length_ - at, bucketEnd - at});
      const std::int32_t* from = samples.data() + static_cast<std::size_t>(f) * stride_;
      for (std::size_t i = 0; i < static_cast<std::size_t>(run) * stride_; ++i) {
        low_ = std::min(low_, from[i]);
        high_ = std::max(high_, from[i]);
      }
      f += run;
      if (at + run == bucketEnd)
        Close();
    }
    position_ += frames;
  }
  // Hands out a bucket in progress.
  void Finish() {
    if (open_)
      Close();
  }
  std::vector<BucketUpdate>& Fresh() { return fresh_; }

 private:
  void Close() {
    // Converted once, in the decoder's integers until here: the conversion keeps the order,
    // so the extremes of parts are the parts of the extremes.
    fresh_.push_back(
        {bucket_, {static_cast<float>(low_ / kFullScale), static_cast<float>(high_ / kFullScale)}});
    low_ = INT32_MAX;
    high_ = INT32_MIN;
    open_ = false;
  }

  const std::uint64_t samplesPerBucket_;
  const std::int64_t length_;
  const std::size_t stride_;
  std::int64_t position_;
  std::uint64_t bucket_ = 0;
  bool open_ = false;
  std::int32_t low_ = INT32_MAX;
  std::int32_t high_ = INT32_MIN;
  std::vector<BucketUpdate> fresh_;
};

// A decoder set up as the scan's, at `frame` the way the scan gets there: from the file's
// start for frame 0, else by a seek; given `frames`, it sees those only, as the scan's does.
// Empty with `error` set when that fails.
DecoderHandle OpenDecoderAt(const WaveformRequest& request,
                            const std::optional<DecodableFrames>& frames, std::int64_t frame,
                            int spf, std::string& error) {
  EnsureMpg123Initialized();
  int result = MPG123_OK;
  DecoderHandle decoder(mpg123_new(nullptr, &result));
  if (!decoder) {
    error = mpg123_plain_strerror(result);
    return nullptr;
  }
  if (!ConfigureScanDecoder(decoder.get(), request.sampleRate, request.channels,
                            MPG123_ENC_SIGNED_32)) {
    error = "Invalid Format!";
    return nullptr;
  }
  const int opened = frames ? OpenFileRuns(decoder.get(), request.path, frames->runs)
                            : OpenBufferedFile(decoder.get(), request.path);
  if (opened != MPG123_OK ||
      (frame > 0 && mpg123_seek(decoder.get(), static_cast<off_t>(frame * spf), SEEK_SET) < 0)) {
    error = mpg123_strerror(decoder.get());
    return nullptr;
  }
  return decoder;
}

// Decodes with `decoder` (OpenDecoderAt) `frames` frames (or to the end of the stream when
// negative), into `take`, asking `keepGoing` once per frame. False with `error` set on a decoder
// failure.
template <typename KeepGoing, typename Take>
bool DecodeFrames(const WaveformRequest& request, DecoderHandle decoder, std::int64_t frames,
                  int spf, KeepGoing keepGoing, Take take, std::string& error) {
  const std::int64_t wanted = frames < 0 ? -1 : frames * spf * request.channels;
  std::int64_t taken = 0;
  while ((wanted < 0 || taken < wanted) && keepGoing()) {
    off_t frameNumber = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int result = mpg123_decode_frame(decoder.get(), &frameNumber, &audio, &bytes);
    if (result == MPG123_NEW_FORMAT)
      continue;
    if (audio && bytes > 0) {
      // The decoder wrote these bytes as 32-bit samples into its aligned output buffer.
      std::span<const std::int32_t> samples(reinterpret_cast<const std::int32_t*>(audio),
                                            bytes / sizeof(std::int32_t));
      if (wanted >= 0)
        samples = samples.first(static_cast<std::size_t>(
            std::min<std::int64_t>(wanted - taken, static_cast<std::int64_t>(samples.size()))));
      taken += static_cast<std::int64_t>(samples.size());
      take(samples);
    }
    if (result == MPG123_OK)
      continue;
    if (result != MPG123_DONE) {
      error = mpg123_strerror(decoder.get());
      return false;
    }
    break;
  }
  return true;
}

// What the decode of the scan's frames [first, end) leaves: the envelope went to the sink.
struct DecodedSection {
  std::vector<float> levels;  // BlockLevel of every block from `first` on
  int runs = 0;
  bool stopped = false;
};

// The section's frames in runs side by side. Empty when they cannot be planned or do not add
// up (the sink has been told to start over then).
template <typename KeepGoing>
std::optional<DecodedSection> DecodeInRuns(const WaveformRequest& request, std::int64_t first,
                                           std::optional<std::int64_t> end, int spf,
                                           std::int64_t trackStart, std::uint64_t samplesPerBucket,
                                           int wantedRuns, KeepGoing keepGoing,
                                           EnvelopeSink& sink) {
  const std::optional<StreamFrames> stream = CountStreamFrames(request.path, keepGoing);
  if (!stream)
    return keepGoing() ? std::nullopt : std::optional<DecodedSection>(DecodedSection{{}, 0, true});
  FrameRunsSetup setup;
  setup.path = request.path;
  setup.sampleRate = request.sampleRate;
  setup.channels = request.channels;
  setup.samplesPerFrame = spf;
  const std::int64_t planEnd = end ? std::min(stream->frames, *end) : stream->frames;
  setup.runs =
      PlanFrameRuns(first, planEnd, wantedRuns,
                    SettlingFrames(stream->layer, spf, request.sampleRate, request.channels), true,
                    DecoderPreframes(stream->layer), stream->phaseOffsets);
  // The last run ends where one decoder would: at the section's end, or the stream's.
  if (end && !setup.runs.empty())
    setup.runs.back().end = *end;
  if (setup.runs.size() < 2)
    return std::nullopt;

  const auto blockSize = static_cast<std::size_t>(spf) * static_cast<std::size_t>(request.channels);
  const auto length = static_cast<std::int64_t>(request.lengthSamples);
  std::vector<RunLevels> levels(setup.runs.size(), RunLevels(blockSize));
  std::vector<EnvelopeBuilder> envelopes;
  for (const FrameRun& run : setup.runs)
    envelopes.emplace_back(samplesPerBucket, length, request.channels,
                           run.first * spf - trackStart);

  FrameRunHooks hooks;
  hooks.keepGoing = keepGoing;
  hooks.samples = [&](std::size_t run, std::span<const std::int32_t> samples) {
    levels[run].Add(samples);
    envelopes[run].Add(samples);
    if (!envelopes[run].Fresh().empty())
      sink.Add(envelopes[run].Fresh());
  };
  hooks.tick = [&sink] { sink.Publish(); };
  switch (DecodeFrameRuns(setup, hooks)) {
    case FrameRunsOutcome::kStopped:
      return DecodedSection{{}, 0, true};
    case FrameRunsOutcome::kMismatch:
      sink.Restart();
      return std::nullopt;
    case FrameRunsOutcome::kMatched:
      break;
  }
  DecodedSection decoded;
  decoded.runs = static_cast<int>(setup.runs.size());
  levels.back().Finish();
  for (std::size_t r = 0; r < setup.runs.size(); ++r) {
    decoded.levels.insert(decoded.levels.end(), levels[r].Levels().begin(),
                          levels[r].Levels().end());
    envelopes[r].Finish();
    sink.Add(envelopes[r].Fresh());
  }
  return decoded;
}

// The shared body of the worker and RunNow: `keepGoing` is asked once per frame (on every
// decoding thread), the envelope goes to `sink`.
template <typename KeepGoing>
WaveformVerdicts Analyse(const WaveformRequest& request, std::uint64_t samplesPerBucket,
                         KeepGoing keepGoing, EnvelopeSink& sink) {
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

  // The scan's frames, from its first frame to its end or the track's, whichever is later;
  // then the frames of the track before the scan's first frame, which only the envelope
  // shows (the scan rounds the track's start to the nearest frame and skips a VBR frame).
  const std::int64_t first = cutter.scanFirstFrame;
  const auto length = static_cast<std::int64_t>(request.lengthSamples);
  std::optional<std::int64_t> end;
  if (limit > 0)
    end = std::max(first + limit, (trackStart + length + spf - 1) / spf);
  const std::int64_t envelopeFirst = std::min<std::int64_t>(trackStart / spf, first);

  // The scan's decoders see only the stream's frames, and decode a damaged file on one.
  const std::optional<DecodableFrames> frames = FindDecodableFrames(request.path, keepGoing);
  if (!keepGoing())
    return verdicts;
  const bool damaged = frames && !frames->leftOut.empty();
  const int wantedRuns = request.runs > 0
                             ? request.runs
                             : std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
  std::optional<DecodedSection> decoded;
  if (wantedRuns > 1 && !damaged)
    decoded = DecodeInRuns(request, first, end, spf, trackStart, samplesPerBucket, wantedRuns,
                           keepGoing, sink);
  if (decoded && decoded->stopped)
    return verdicts;
  if (!decoded) {
    DecoderHandle decoder = OpenDecoderAt(request, frames, first, spf, verdicts.error);
    if (!decoder)
      return verdicts;
    decoded.emplace();
    decoded->runs = 1;
    RunLevels levels(static_cast<std::size_t>(spf) * static_cast<std::size_t>(channels));
    EnvelopeBuilder envelope(samplesPerBucket, length, channels, first * spf - trackStart);
    auto last = std::chrono::steady_clock::now();
    DecodeFrames(
        request, std::move(decoder), end ? *end - first : -1, spf, keepGoing,
        [&](std::span<const std::int32_t> samples) {
          levels.Add(samples);
          envelope.Add(samples);
          const auto now = std::chrono::steady_clock::now();
          if (now - last >= kPublishInterval && !envelope.Fresh().empty()) {
            last = now;
            sink.Add(envelope.Fresh());
            sink.Publish();
          }
        },
        verdicts.error);
    levels.Finish();
    envelope.Finish();
    sink.Add(envelope.Fresh());
    decoded->levels = std::move(levels.Levels());
  }
  if (envelopeFirst < first && keepGoing()) {
    EnvelopeBuilder envelope(samplesPerBucket, length, channels, envelopeFirst * spf - trackStart);
    std::string error;
    if (DecoderHandle decoder = OpenDecoderAt(request, frames, envelopeFirst, spf, error))
      DecodeFrames(
          request, std::move(decoder), first - envelopeFirst, spf, keepGoing,
          [&](std::span<const std::int32_t> samples) { envelope.Add(samples); }, error);
    envelope.Finish();
    sink.Add(envelope.Fresh());
    if (verdicts.error.empty())
      verdicts.error = error;
  }
  sink.Publish();
  if (!keepGoing())
    return verdicts;

  verdicts.runs = decoded->runs;
  if (limit > 0 && static_cast<std::int64_t>(decoded->levels.size()) > limit)
    decoded->levels.resize(static_cast<std::size_t>(limit));
  const auto blockSize = static_cast<std::size_t>(spf) * static_cast<std::size_t>(channels);
  const CutMarkRules rules =
      ScanCutMarkRules(request.settings, request.sampleRate, channels, static_cast<int>(blockSize));
  // The threshold as the scan settles it, from the same levels.
  const ThresholdChoice choice = ChooseThreshold(decoded->levels, 10.0, rules.silenceBlocks);
  verdicts.levelHistogram = choice.histogram;
  verdicts.thresholdDb =
      request.settings.autoThreshold ? choice.thresholdDb : request.settings.thresholdDb;
  verdicts.blockDb.reserve(decoded->levels.size());
  verdicts.blockLoud.reserve(decoded->levels.size());
  for (const float level : decoded->levels) {
    verdicts.blockDb.push_back(10.0f * level);
    verdicts.blockLoud.push_back(
        !verdicts.thresholdDb || IsLoudLevel(level, *verdicts.thresholdDb) ? 1 : 0);
  }
  verdicts.samplesPerBlock = spf;
  verdicts.firstBlockSample = cutter.scanFirstFrame * spf - trackStart;

  // Quiet passages: maximal quiet runs that last the "Dur" the scan asks for.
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
  // Stopped during the walk: no pieces of part of the section.
  if (!keepGoing())
    return WaveformVerdicts{};
  for (const CutPiece& piece : planner.Finish()) {
    const auto at =
        std::lower_bound(cutter.walkOffsets.begin(), cutter.walkOffsets.end(), piece.offset);
    const std::int64_t firstBlock = at - cutter.walkOffsets.begin();
    verdicts.pieces.push_back(toSpan(firstBlock, piece.frameCount));
  }
  return verdicts;
}

// The worker's sink: updates wait under the lock for the owner's thread, which the wake
// callback calls for (once until it takes them).
class PendingSink final : public EnvelopeSink {
 public:
  PendingSink(std::mutex& lock, WaveformBuckets& pending, std::atomic<bool>& wakePending,
              const std::function<void()>& wake)
      : lock_(lock), pending_(pending), wakePending_(wakePending), wake_(wake) {}

  void Add(std::vector<BucketUpdate>& fresh) override {
    std::lock_guard guard(lock_);
    pending_.updates.insert(pending_.updates.end(), fresh.begin(), fresh.end());
    fresh.clear();
  }
  void Restart() override {
    std::lock_guard guard(lock_);
    pending_.restart = true;
    pending_.updates.clear();
  }
  void Publish() override {
    {
      std::lock_guard guard(lock_);
      if (!pending_.restart && pending_.updates.empty())
        return;
    }
    if (!wakePending_.exchange(true) && wake_)
      wake_();
  }

 private:
  std::mutex& lock_;
  WaveformBuckets& pending_;
  std::atomic<bool>& wakePending_;
  const std::function<void()>& wake_;
};

// RunNow's sink: the envelope itself, when asked for.
class EnvelopeVectorSink final : public EnvelopeSink {
 public:
  explicit EnvelopeVectorSink(std::vector<PeakBucket>* envelope) : envelope_(envelope) {}

  void Add(std::vector<BucketUpdate>& fresh) override {
    std::lock_guard guard(lock_);
    if (envelope_)
      MergeBuckets(*envelope_, {false, fresh});
    fresh.clear();
  }
  void Restart() override {
    std::lock_guard guard(lock_);
    if (envelope_)
      MergeBuckets(*envelope_, {true, {}});
  }
  void Publish() override {}

 private:
  std::mutex lock_;
  std::vector<PeakBucket>* envelope_;
};

}  // namespace

void CWaveformAnalysis::Run() {
  WaveformVerdicts verdicts;
  PendingSink sink(lock_, pending_, wakePending_, wake_);
  // Nothing may leave the worker: an escaped exception would end the program.
  try {
    verdicts = Analyse(
        request_, samplesPerBucket_, [this] { return running_.load(std::memory_order_acquire); },
        sink);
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
  const std::uint64_t samplesPerBucket = BucketSize(request);
  if (buckets)
    buckets->assign(BucketCountOf(request.lengthSamples, samplesPerBucket), kUnreached);
  EnvelopeVectorSink sink(buckets);
  return Analyse(
      request, samplesPerBucket, [] { return true; }, sink);
}

}  // namespace sundrel
