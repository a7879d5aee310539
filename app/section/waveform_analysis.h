// The waveform overview of the section editor: a peak envelope of the file (or cue track)
// and what an amplitude cut would make of it with the current settings, computed once on a
// worker thread.
//
// The envelope comes in buckets of a fixed number of samples per channel, as the decoder
// gets there. The verdicts come at the end: the level of every analysis block (one frame)
// on the "Db" scale, the quiet passages that last at least "Dur", and the pieces an
// amplitude cut would write. They are worked out by the amplitude scan's own code (block
// level, cut-mark rules, cut planner over the lossless cutter's frame walk), from the same
// decoded samples, so the markers stand where the cut job cuts.
//
// Positions are samples per channel from the start of the file or track, decoded the way
// the scan decodes (untrimmed, the VBR information frame as a frame).
//
// Threads: Start, Stop, TakeBuckets and TakeVerdicts on the owner's thread (the
// user-interface thread); the wake callback runs on the worker and must only hand over
// (queue a call). Stop and the destructor join the worker.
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

namespace sundrel {

struct WaveformRequest {
  std::string path;
  int sampleRate = 0;
  int channels = 0;
  std::uint64_t lengthSamples = 0;  // per channel
  bool isCueTrack = false;
  std::uint64_t trackStartSample = 0;  // interleaved, in the image file
  CTaskSettings settings;              // "Db", "Dur", "MinDur", "DelSil"
  std::uint64_t bucketCount = 8192;    // about this many envelope buckets
};

struct PeakBucket {
  float min = 0;  // full scale is -1 ... 1
  float max = 0;
};

struct WaveformVerdicts {
  std::string error;  // empty when the file was decoded to its end
  std::int64_t samplesPerBlock = 0;
  // Position of block 0; negative when a cue track starts inside a frame.
  std::int64_t firstBlockSample = 0;
  std::vector<float> blockDb;  // 10 x log10(mean |sample| / full scale) per block
  std::vector<std::uint8_t> blockLoud;
  std::vector<SectionSpan> quietPassages;  // quiet runs of at least "Dur"
  std::vector<SectionSpan> pieces;         // what an amplitude cut writes, in order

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
  // The buckets that arrived since the last call, in order.
  std::vector<PeakBucket> TakeBuckets();
  // The verdicts once the worker is done (once).
  std::optional<WaveformVerdicts> TakeVerdicts();

  // The whole analysis on the calling thread: envelope and verdicts.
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
  std::vector<PeakBucket> pending_;
  std::optional<WaveformVerdicts> verdicts_;
  std::thread worker_;
};

}  // namespace sundrel
