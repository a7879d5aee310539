/*
 * Measures the loudness of decoded sample blocks and turns loud/quiet verdicts into one cut mark
 * per block. CutMarkBuilder keeps the open quiet run and the start of the last cut's run between
 * Add calls. Finish must come last, since it judges the trailing run.
 */
#include "engine/tasks/amplitude_analysis.h"

#include <cmath>
#include <limits>
#include <utility>

namespace sundrel {

float BlockLevel(std::span<const std::int32_t> samples) {
  if (samples.empty())
    return -std::numeric_limits<float>::infinity();
  // |INT32_MIN| is 2^31: the magnitudes are summed as 64-bit values.
  std::int64_t sum = 0;
  for (std::int32_t s : samples)
    sum += s < 0 ? -static_cast<std::int64_t>(s) : static_cast<std::int64_t>(s);
  const std::int64_t mean = sum / static_cast<std::int64_t>(samples.size());
  // A mean of 0 makes log10 return minus infinity, which IsLoudLevel never counts as loud.
  const float scaled = static_cast<float>(static_cast<double>(mean) * std::ldexp(1.0, -31));
  return static_cast<float>(std::log10(scaled));
}

bool IsLoudLevel(float level, double db) {
  // With db = -50 a block is loud when its level exceeds -5, that is when its mean magnitude is
  // above 2^31 / 100000.
  return level > db / 10.0;
}

std::int64_t SecondsToBlocks(double seconds, int sampleRate, int channels, int blockSamples) {
  if (blockSamples <= 0 || !(seconds > 0.0))
    return 0;
  // For 1.5 s at 44100 Hz, 2 channels and 1152-sample blocks: 132300 / 1152 = 114.84, and adding
  // 0.5 truncates to 115.
  const double blocks = channels * (seconds * sampleRate) / blockSamples + 0.5;
  return static_cast<std::int64_t>(blocks);
}

void CutMarkBuilder::Add(bool loud) {
  const auto k = static_cast<std::int64_t>(result_.marks.size());
  result_.marks.push_back(kKeepFrame);
  if (!loud) {
    if (runStart_ < 0)
      runStart_ = k;
    return;
  }
  anyLoud_ = true;
  if (runStart_ >= 0)
    JudgeRun(/*spacingTest=*/true, /*endsTheBlocks=*/false);
  runStart_ = -1;
}

void CutMarkBuilder::JudgeRun(bool spacingTest, bool endsTheBlocks) {
  const std::int64_t n = static_cast<std::int64_t>(result_.marks.size());
  const std::int64_t c = runStart_;
  // A run is judged either at the loud block after it or after the last block.
  const std::int64_t e = endsTheBlocks ? n - 1 : n - 2;
  if (e - c + 1 < rules_.silenceBlocks)
    return;
  if (spacingTest && rules_.minDurActive) {
    const std::int64_t o = rules_.deleteSilence ? c : e;
    if (!(o - previousCut_ + 1 > rules_.minLengthBlocks))
      return;
  }
  result_.silentSectionDetected = true;
  if (rules_.deleteSilence) {
    for (std::int64_t i = c; i <= e; ++i)
      result_.marks[static_cast<std::size_t>(i)] = kDropFrame;
  }
  // A run at the start (c == 0) or one judged after the last block makes no cut and leaves
  // previousCut_ unchanged.
  if (c != 0 && !endsTheBlocks) {
    if (!rules_.deleteSilence)
      result_.marks[static_cast<std::size_t>(e)] = kCutAfter;
    previousCut_ = c;
  }
}

CutMarkResult CutMarkBuilder::Finish() {
  if (runStart_ >= 0)
    JudgeRun(/*spacingTest=*/false, /*endsTheBlocks=*/true);
  runStart_ = -1;
  result_.wholeFileQuiet = result_.silentSectionDetected && !anyLoud_;
  return std::move(result_);
}

CutMarkResult BuildCutMarks(std::span<const std::uint8_t> blockLoud, const CutMarkRules& rules) {
  CutMarkBuilder builder(rules);
  for (std::uint8_t loud : blockLoud)
    builder.Add(loud != 0);
  return builder.Finish();
}

}  // namespace sundrel
