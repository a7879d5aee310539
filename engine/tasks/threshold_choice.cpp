#include "engine/tasks/threshold_choice.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <utility>

namespace sundrel {

namespace {

// Modes closer than this are one mode with a dent: a noise floor lies well below the music.
constexpr double kMinModeSeparationDb = 5.0;
// The valley between two modes holds at most this share of the smaller mode's height.
constexpr std::uint64_t kValleyShareDivisor = 4;
// How far above the upper edge of the quiet mode the threshold may lie at most (3 dB on this
// scale is 6 dB of amplitude): close above the floor, so that a fade or a soft intro between
// the floor and the music counts as music.
constexpr double kFloorMarginDb = 3.0;
// The histogram is read through a box of this many bins on either side (1 dB), so that a
// mode spread thinly over neighbouring bins does not look like several.
constexpr int kSmoothingBins = 2;

using Smoothed = std::array<std::uint64_t, kLevelBins>;

Smoothed Smooth(const LevelHistogram& histogram) {
  Smoothed smoothed{};
  for (int i = 0; i < kLevelBins; ++i) {
    for (int j = std::max(0, i - kSmoothingBins); j <= std::min(kLevelBins - 1, i + kSmoothingBins);
         ++j)
      smoothed[static_cast<std::size_t>(i)] += histogram.counts[static_cast<std::size_t>(j)];
  }
  return smoothed;
}

bool IsPeak(const Smoothed& s, int i) {
  const auto at = [&s](int k) { return s[static_cast<std::size_t>(k)]; };
  return at(i) > 0 && (i == 0 || at(i) >= at(i - 1)) && (i == kLevelBins - 1 || at(i) >= at(i + 1));
}

struct ModePair {
  int quiet = 0;
  int loud = 0;
  std::uint64_t depth = 0;  // how far the valley lies below the smaller mode
};

// The highest mode on one side of the global one (`step` -1 below, +1 above) that a deep
// enough valley parts from it: the floor of a recording gathers many windows in a few bins,
// while fades leave only a thin spread of windows between it and the music.
std::optional<ModePair> PartedMode(const Smoothed& s, int global, int step) {
  const int minDistance = static_cast<int>(std::ceil(kMinModeSeparationDb / kLevelBinDb));
  std::optional<ModePair> best;
  std::uint64_t bestHeight = 0;
  std::uint64_t valley = s[static_cast<std::size_t>(global)];
  for (int p = global + step; p >= 0 && p < kLevelBins; p += step) {
    const std::uint64_t height = s[static_cast<std::size_t>(p)];
    if (std::abs(p - global) >= minDistance && IsPeak(s, p) && height > bestHeight) {
      const std::uint64_t lower = std::min(height, s[static_cast<std::size_t>(global)]);
      if (valley * kValleyShareDivisor <= lower) {
        best = ModePair{std::min(p, global), std::max(p, global), lower - valley};
        bestHeight = height;
      }
    }
    valley = std::min(valley, height);
  }
  return best;
}

// A third of the way up the valley between the two modes: the longest stretch of bins low
// enough to count as a valley (the higher one of equally long stretches), in dB. The window
// levels of the music are those of its loudest blocks; its other blocks reach lower, and a
// threshold nearer the floor leaves them loud, so that a cut lands where the music starts and
// "DelSil" drops no quiet beginning of a track. Fades leave a few windows at any level
// between the modes; the stretch is the same whichever of its bins they fall in.
double ValleyThresholdDb(const Smoothed& s, const ModePair& modes) {
  const std::uint64_t lower =
      std::min(s[static_cast<std::size_t>(modes.quiet)], s[static_cast<std::size_t>(modes.loud)]);
  const auto inValley = [&](int i) {
    return s[static_cast<std::size_t>(i)] * kValleyShareDivisor <= lower;
  };
  int bestFirst = modes.quiet + 1;
  int bestLength = 0;
  for (int i = modes.quiet + 1; i < modes.loud;) {
    if (!inValley(i)) {
      ++i;
      continue;
    }
    int end = i;
    while (end < modes.loud && inValley(end))
      ++end;
    if (end - i >= bestLength) {
      bestFirst = i;
      bestLength = end - i;
    }
    i = end;
  }
  return LevelHistogram::BinLowDb(bestFirst) + bestLength * kLevelBinDb / 3;
}

// The upper edge of the quiet mode: the first bin above it at half its height or lower.
double QuietModeEdgeDb(const Smoothed& s, const ModePair& modes) {
  const std::uint64_t height = s[static_cast<std::size_t>(modes.quiet)];
  int edge = modes.quiet + 1;
  while (edge < modes.loud && s[static_cast<std::size_t>(edge)] * 2 > height)
    ++edge;
  return LevelHistogram::BinLowDb(edge);
}

}  // namespace

int LevelHistogram::BinOf(double db) {
  if (!(db > kLevelFloorDb))
    return 0;
  const auto bin = static_cast<int>((db - kLevelFloorDb) / kLevelBinDb);
  return std::min(bin, kLevelBins - 1);
}

ThresholdChoice ChooseThreshold(std::span<const float> levels, double dbPerUnit,
                                std::int64_t windowBlocks) {
  ThresholdChoice choice;
  const auto window = static_cast<std::size_t>(std::max<std::int64_t>(1, windowBlocks));
  if (levels.size() < window)
    return choice;

  // The loudest block of every window of `window` blocks, by a queue of blocks that are
  // louder than every later one in the window (each block enters and leaves once).
  std::deque<std::pair<std::size_t, double>> louder;
  QuietestStretch quietest{0, 0.0};
  bool first = true;
  for (std::size_t k = 0; k < levels.size(); ++k) {
    const double db = std::max(kLevelFloorDb, static_cast<double>(levels[k]) * dbPerUnit);
    while (!louder.empty() && louder.back().second <= db)
      louder.pop_back();
    louder.emplace_back(k, db);
    if (k + 1 < window)
      continue;
    const std::size_t start = k + 1 - window;
    while (louder.front().first < start)
      louder.pop_front();
    const double loudest = louder.front().second;
    ++choice.histogram.counts[static_cast<std::size_t>(LevelHistogram::BinOf(loudest))];
    ++choice.histogram.windows;
    if (first || loudest < quietest.loudestDb) {
      quietest = {static_cast<std::int64_t>(start), loudest};
      first = false;
    }
  }
  choice.quietest = quietest;

  const Smoothed smoothed = Smooth(choice.histogram);
  const int global =
      static_cast<int>(std::max_element(smoothed.begin(), smoothed.end()) - smoothed.begin());
  const std::optional<ModePair> below = PartedMode(smoothed, global, -1);
  const std::optional<ModePair> above = PartedMode(smoothed, global, +1);
  std::optional<ModePair> modes = below;
  if (above && (!below || above->depth > below->depth))
    modes = above;
  if (!modes)
    return choice;
  const double threshold = std::min(ValleyThresholdDb(smoothed, *modes),
                                    QuietModeEdgeDb(smoothed, *modes) + kFloorMarginDb);
  choice.thresholdDb = std::round(threshold * 10.0) / 10.0;
  choice.quietModeDb = LevelHistogram::BinLowDb(modes->quiet) + kLevelBinDb / 2;
  choice.loudModeDb = LevelHistogram::BinLowDb(modes->loud) + kLevelBinDb / 2;
  return choice;
}

std::string FormatStretchStart(double seconds) {
  const long long tenths = std::llround(std::max(0.0, seconds) * 10.0);
  const long long hours = tenths / 36000;
  const long long minutes = tenths / 600 % 60;
  const long long wholeSeconds = tenths / 10 % 60;
  char text[48];
  if (hours > 0)
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld.%lld", hours, minutes, wholeSeconds,
                  tenths % 10);
  else
    std::snprintf(text, sizeof text, "%lld:%02lld.%lld", minutes, wholeSeconds, tenths % 10);
  return text;
}

}  // namespace sundrel
