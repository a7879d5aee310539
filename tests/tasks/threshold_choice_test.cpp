#include "engine/tasks/threshold_choice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"

namespace sundrel {
namespace {

constexpr float kSilence = -std::numeric_limits<float>::infinity();
constexpr std::int64_t kWindow = 77;  // 2 s of 44100 Hz in frames of 1152 samples

// Block levels in dB, built stretch by stretch.
class Levels {
 public:
  // Music around `db`: a spread of `spread` dB, with a short breath (15 dB down for a
  // quarter of a second) every 50 blocks, shorter than any "Dur".
  Levels& Music(std::int64_t blocks, double db, double spread = 3.0) {
    std::normal_distribution<double> level(db, spread);
    for (std::int64_t i = 0; i < blocks; ++i)
      Add(i % 50 < 10 && i >= 50 ? level(random_) - 15 : level(random_));
    return *this;
  }
  // A floor of noise or hum around `db`, or digital silence.
  Levels& Floor(std::int64_t blocks, double db, double spread = 0.3) {
    std::normal_distribution<double> level(db, spread);
    for (std::int64_t i = 0; i < blocks; ++i)
      Add(std::isinf(db) ? db : level(random_));
    return *this;
  }
  // A straight fade from `from` to `to` dB.
  Levels& Fade(std::int64_t blocks, double from, double to) {
    for (std::int64_t i = 0; i < blocks; ++i)
      Add(from + (to - from) * static_cast<double>(i) / static_cast<double>(blocks));
    return *this;
  }
  // `tracks` tracks of music parted by gaps of the floor; `fade` blocks of each track
  // fade out into the floor.
  Levels& Album(int tracks, std::int64_t trackBlocks, double musicDb, std::int64_t gapBlocks,
                double floorDb, std::int64_t fade = 0) {
    for (int t = 0; t < tracks; ++t) {
      if (t > 0)
        Floor(gapBlocks, floorDb);
      Music(trackBlocks - fade, musicDb);
      if (fade > 0)
        Fade(fade, musicDb, floorDb);
    }
    return *this;
  }
  std::vector<float> levels;

 private:
  void Add(double db) { levels.push_back(static_cast<float>(db)); }
  std::mt19937 random_{20261214};
};

// Cuts an amplitude cut makes with `db` over these levels.
int CutsAt(const std::vector<float>& levels, double db) {
  std::vector<std::uint8_t> loud;
  for (float level : levels)
    loud.push_back(IsLoudLevel(level / 10.0f, db) ? 1 : 0);
  CutMarkRules rules;
  rules.silenceBlocks = kWindow;
  const CutMarkResult result = BuildCutMarks(loud, rules);
  return static_cast<int>(std::count(result.marks.begin(), result.marks.end(), kCutAfter));
}

struct Case {
  std::string name;
  std::function<Levels()> make;
  std::optional<int> cuts;  // nothing: no threshold may be chosen
  // The threshold lies above every block of the floor and below the music's middle level.
  double lowest = 0;
  double highest = 0;
};

TEST(ThresholdChoice, FindsTheValleyBetweenTheFloorAndTheMusic) {
  const Case cases[] = {
      {"digital silence between tracks", [] { return Levels().Album(6, 300, -12, 115, kSilence); },
       5, -99, -12},
      {"noise floor under loud music", [] { return Levels().Album(6, 300, -8, 115, -26); }, 5,
       -24.5, -8},
      {"hum under a live recording", [] { return Levels().Album(6, 300, -10, 115, -20.5, 0); }, 5,
       -19, -10},
      {"a low floor under quiet music", [] { return Levels().Album(6, 300, -24, 115, -36); }, 5,
       -34.5, -24},
      // An hour with twelve tracks: the gaps' windows are 0.2 % of all.
      {"short gaps in a long album", [] { return Levels().Album(12, 11400, -12, 100, -30); }, 11,
       -28.5, -12},
      // Fades leave a few windows at every level between the floor and the music.
      {"tracks fading into the floor", [] { return Levels().Album(6, 400, -10, 115, -30, 190); }, 5,
       -28.5, -10},
      // Mostly silence: the quiet mode is the larger one.
      {"a short piece in a long silence",
       [] { return Levels().Floor(3000, -40).Music(300, -12).Floor(3000, -40); }, 0, -38.5, -12},
      {"continuous music", [] { return Levels().Music(5000, -12); }, std::nullopt},
      {"continuous music with soft and loud passages",
       [] {
         Levels l;
         for (int i = 0; i < 8; ++i)
           l.Music(600, i % 2 ? -10 : -14);
         return l;
       },
       std::nullopt},
      // Pauses of 1 s never last the 2 s a cut asks for.
      {"pauses shorter than the duration", [] { return Levels().Album(6, 300, -12, 38, kSilence); },
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Levels levels = c.make();
    const ThresholdChoice choice = ChooseThreshold(levels.levels, 1.0, kWindow);
    EXPECT_EQ(choice.histogram.windows,
              static_cast<std::int64_t>(levels.levels.size()) - kWindow + 1);
    ASSERT_TRUE(choice.quietest);
    if (!c.cuts) {
      EXPECT_FALSE(choice.thresholdDb) << *choice.thresholdDb;
      continue;
    }
    ASSERT_TRUE(choice.thresholdDb);
    EXPECT_GE(*choice.thresholdDb, c.lowest);
    EXPECT_LE(*choice.thresholdDb, c.highest);
    EXPECT_EQ(*choice.thresholdDb, std::round(*choice.thresholdDb * 10) / 10);
    EXPECT_LT(choice.quietModeDb, *choice.thresholdDb);
    EXPECT_GT(choice.loudModeDb, *choice.thresholdDb);
    EXPECT_EQ(CutsAt(levels.levels, *choice.thresholdDb), *c.cuts);
  }
}

TEST(ThresholdChoice, NamesTheQuietestStretchThatLasts) {
  // A 0.5 s dip to -60 dB and a 2 s passage at -30 dB, later, in music at -10 dB: the
  // passage that lasts is the quietest stretch, its level that of its loudest block.
  Levels levels;
  levels.Music(400, -10, 0.5).Floor(20, -60).Music(400, -10, 0.5);
  levels.Floor(kWindow, -30, 0).Music(200, -10, 0.5);
  const ThresholdChoice choice = ChooseThreshold(levels.levels, 1.0, kWindow);
  ASSERT_TRUE(choice.quietest);
  EXPECT_EQ(choice.quietest->firstBlock, 820);
  EXPECT_DOUBLE_EQ(choice.quietest->loudestDb, -30.0);

  // The scan's log10 levels, and fewer blocks than the window.
  const std::vector<float> scan = {-3.0f, kSilence, -3.5f};
  EXPECT_DOUBLE_EQ(ChooseThreshold(scan, 10.0, 2).quietest->loudestDb, -35.0);
  EXPECT_EQ(ChooseThreshold(scan, 10.0, 2).quietest->firstBlock, 1);
  EXPECT_FALSE(ChooseThreshold(scan, 10.0, 4).quietest);
  EXPECT_FALSE(ChooseThreshold(scan, 10.0, 4).thresholdDb);

  EXPECT_EQ(FormatStretchStart(751.36), "12:31.4");
  EXPECT_EQ(FormatStretchStart(59.96), "1:00.0");
  EXPECT_EQ(FormatStretchStart(3751.4), "1:02:31.4");
}

}  // namespace
}  // namespace sundrel
