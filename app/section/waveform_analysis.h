// The waveform overview of the section editor: a peak envelope of the file (or cue track)
// and what an amplitude cut would make of it with the current settings, computed once on a
// worker thread.
//
// The envelope comes in buckets of a fixed number of samples per channel, as the decoders
// get there: the section's frames are decoded in runs side by side (frame_runs.h), so a
// bucket's extremes arrive in any order and a bucket where two runs meet gets them in two
// parts. Where the runs do not add up to one decoder's output, one decoder starts over and
// the consumer is told to throw away what it has: the final envelope and verdicts are the
// same for every number of runs. The verdicts come at the end: the level of every analysis
// block (one frame) on the "Db" scale, the quiet passages that last at least "Dur", and the
// pieces an amplitude cut would write. They are worked out by the amplitude scan's own code (block
// level, cut-mark rules, cut planner over the lossless cutter's frame walk), from the same
// decoded samples, so the markers stand where the cut job cuts.
//
// Positions are samples per channel from the start of the file or track, decoded the way
// the scan decodes (untrimmed, the VBR information frame as a frame). The blocks are decoded
// the way the cut job's scan decodes them (its first frame reached the same way), so their
// levels are the scan's levels bit for bit; the few frames of a track before the scan's
// first frame are decoded apart, for the envelope only.
//
// Threads: Start, Stop, TakeBuckets and TakeVerdicts on the owner's thread (the
// user-interface thread); the wake callback runs on the worker and must only hand over
// (queue a call). The worker starts one helper thread per run and joins them all before it
// ends; Stop and the destructor stop the runs and join the worker. Every envelope update is
// in before the verdicts: a TakeBuckets after TakeVerdicts gave them takes the last ones.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/overlap_sections.h"
#include "engine/tasks/task_settings.h"
#include "engine/tasks/threshold_choice.h"

namespace sundrel {

struct WaveformRequest {
  std::string path;
  int sampleRate = 0;
  int channels = 0;
  std::uint64_t lengthSamples = 0;  // per channel
  bool isCueTrack = false;
  std::uint64_t trackStartSample = 0;  // interleaved, in the image file
  CTaskSettings settings;              // "Db", "DbAuto", "Dur", "MinDur", "DelSil"
  std::uint64_t bucketCount = 8192;    // about this many envelope buckets
  int runs = 0;  // runs of frames decoded side by side; 0: one per hardware thread
};

struct PeakBucket {
  float min = 0;  // full scale is -1 ... 1
  float max = 0;
};

// The extremes of some of bucket `index`'s samples, to be merged into it with min and max.
struct BucketUpdate {
  std::uint64_t index = 0;
  PeakBucket extremes;
};

// The envelope updates that arrived since the last take, in any order. With `restart`, what
// was taken before is void (one decoder started over): the updates are the new start.
struct WaveformBuckets {
  bool restart = false;
  std::vector<BucketUpdate> updates;
};

// The number of buckets of `samplesPerBucket` samples over `length` samples.
std::uint64_t BucketCountOf(std::uint64_t length, std::uint64_t samplesPerBucket);

// Applies `taken` to `envelope` (a bucket per index; unreached buckets are {1, -1}, min >
// max): a restart marks every bucket unreached first; updates past the end are ignored.
void MergeBuckets(std::vector<PeakBucket>& envelope, const WaveformBuckets& taken);

struct WaveformVerdicts {
  std::string error;  // empty when the file was decoded to its end
  std::int64_t samplesPerBlock = 0;
  // Position of block 0; negative when a cue track starts inside a frame.
  std::int64_t firstBlockSample = 0;
  std::vector<float> blockDb;  // 10 x log10(mean |sample| / full scale) per block
  // The threshold of the verdicts: "Db", or with "DbAuto" the one chosen from the levels
  // (nothing when they have no quiet passages apart from the music: every block is loud).
  std::optional<double> thresholdDb;
  // The loudest block of every "Dur" window, which the automatic threshold is chosen from.
  LevelHistogram levelHistogram;
  std::vector<std::uint8_t> blockLoud;
  std::vector<SectionSpan> quietPassages;  // quiet runs of at least "Dur"
  std::vector<SectionSpan> pieces;         // what an amplitude cut writes, in order
  // Runs of frames decoded side by side for this result; 1 when one decoder did it (asked
  // for, too few frames, or the runs did not add up).
  int runs = 0;

  // The level at `sample` on the "Db" scale; nothing outside the analysed blocks.
  std::optional<double> LevelDbAt(std::uint64_t sample) const;
};

// The envelope reduced to `width` columns over 0 ... length: column c spans the samples
// [c x length / width, (c + 1) x length / width) and holds the extremes of the buckets that
// touch it. Columns not reached yet have min > max.
std::vector<PeakBucket> EnvelopeColumns(const std::vector<PeakBucket>& buckets,
                                        std::uint64_t samplesPerBucket, std::uint64_t length,
                                        int width);

class CWaveformAnalysis {
 public:
  CWaveformAnalysis(const WaveformRequest& request, std::function<void()> wake);
  ~CWaveformAnalysis();
  CWaveformAnalysis(const CWaveformAnalysis&) = delete;
  CWaveformAnalysis& operator=(const CWaveformAnalysis&) = delete;

  void Start();
  void Stop();

  std::uint64_t SamplesPerBucket() const { return samplesPerBucket_; }
  std::uint64_t BucketCount() const {
    return BucketCountOf(request_.lengthSamples, samplesPerBucket_);
  }
  // The envelope updates that arrived since the last call (MergeBuckets applies them).
  WaveformBuckets TakeBuckets();
  // The verdicts once the worker is done (once).
  std::optional<WaveformVerdicts> TakeVerdicts();

  // The whole analysis, run from the calling thread: envelope (BucketCount buckets) and
  // verdicts.
  static WaveformVerdicts RunNow(const WaveformRequest& request,
                                 std::vector<PeakBucket>* buckets = nullptr);

 private:
  void Run();

  const WaveformRequest request_;
  const std::function<void()> wake_;
  const std::uint64_t samplesPerBucket_;
  std::atomic<bool> running_{false};
  std::atomic<bool> wakePending_{false};
  std::mutex lock_;
  WaveformBuckets pending_;
  std::optional<WaveformVerdicts> verdicts_;
  std::thread worker_;
};

}  // namespace sundrel
