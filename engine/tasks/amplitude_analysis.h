// The pure half of the amplitude scan: how loud one block of decoded samples is, and how the
// sequence of loud/quiet verdicts becomes one cut mark per frame. No threads, no decoder, no
// task: the scan (amplitude_scan.h) feeds these from its analysis thread.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace sundrel {

// Marks read by the frame walk of the lossless cutter, one per frame of the section.
enum CutMark : std::uint8_t {
  kCutAfter = 0,   // keep the frame and end the piece after it
  kDropFrame = 1,  // leave the frame out; a piece in progress ends with its last kept frame
  kKeepFrame = 2,
};

// log10(mean |sample| / 2^31), with the mean taken in 64-bit integers (truncating division)
// and each step rounded to float. Minus infinity for digital silence or an empty block.
float BlockLevel(std::span<const std::int32_t> samples);

// A block is loud when 10 * level exceeds the threshold in dB ("Db"); digital silence is
// quiet for every threshold.
bool IsLoudLevel(float level, double db);

// The scan settings turned into counts of analysis blocks (one frame of samples each).
struct CutMarkRules {
  std::int64_t silenceBlocks = 0;    // a quiet run must be at least this long ("Dur")
  std::int64_t minLengthBlocks = 0;  // spacing between cuts ("MinDur"), used when minDur > 0
  bool minDurActive = false;         // "MinDur" above 0
  bool deleteSilence = false;        // "DelSil": drop the frames of every qualifying run
};

// trunc(channels * (seconds * sampleRate) / blockSamples + 0.5): a duration setting in blocks.
std::int64_t SecondsToBlocks(double seconds, int sampleRate, int channels, int blockSamples);

struct CutMarkResult {
  std::vector<std::uint8_t> marks;  // one CutMark per block
  bool silentSectionDetected = false;
  bool wholeFileQuiet = false;  // a run qualified and no block at all was loud
};

// Streaming reducer from verdicts to cut marks. A quiet run is a maximal stretch of quiet
// blocks (a loud block never counts as part of one). At the loud block that ends it, the run
// qualifies when it lasts at least silenceBlocks and, with minDurActive, when it starts
// (deleteSilence) or ends (otherwise) more than minLengthBlocks after the start of the run of
// the previous cut. A qualifying run that touches neither the first nor the last block is a
// cut: without deleteSilence its last block is marked "cut after"; with deleteSilence all its
// blocks are marked dropped, which ends the piece before the run. Runs at the start or end
// are only dropped (deleteSilence). The run still open after the last block is judged
// without the spacing test.
class CutMarkBuilder {
 public:
  explicit CutMarkBuilder(const CutMarkRules& rules) : rules_(rules) {}

  void Add(bool loud);
  CutMarkResult Finish();

 private:
  void JudgeRun(bool spacingTest, bool endsTheBlocks);

  CutMarkRules rules_;
  CutMarkResult result_;
  std::int64_t runStart_ = -1;  // first block of the open quiet run, -1 when none
  std::int64_t previousCut_ = 0;
  bool anyLoud_ = false;
};

// Convenience for a complete sequence of verdicts (1 loud, 0 quiet).
CutMarkResult BuildCutMarks(std::span<const std::uint8_t> blockLoud, const CutMarkRules& rules);

}  // namespace sundrel
