#include "engine/tasks/amplitude_analysis.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace sundrel {
namespace {

std::vector<std::int32_t> Constant(std::size_t count, std::int32_t value) {
  return std::vector<std::int32_t>(count, value);
}

TEST(BlockLevel, MeasuresTheMeanMagnitudeAgainstFullScale) {
  // Digital silence is minus infinity: quiet for every threshold, even -100 dB.
  const auto silence = Constant(2304, 0);
  EXPECT_TRUE(std::isinf(BlockLevel(silence)) && BlockLevel(silence) < 0);
  for (double db : {-100.0, -25.0, 0.0})
    EXPECT_FALSE(IsLoudLevel(BlockLevel(silence), db)) << db;
  EXPECT_FALSE(IsLoudLevel(BlockLevel({}), -100.0));

  // INT32_MIN alone is exactly full scale (its magnitude must not overflow): level 0.
  EXPECT_FLOAT_EQ(BlockLevel(Constant(4, std::numeric_limits<std::int32_t>::min())), 0.0f);

  // Signs do not cancel: +-1 % of full scale is -20 dB.
  const std::int32_t onePercent = 21474836;
  std::vector<std::int32_t> alternating;
  for (int i = 0; i < 1152; ++i)
    alternating.push_back(i % 2 ? onePercent : -onePercent);
  EXPECT_NEAR(BlockLevel(alternating), -2.0f, 1e-6);
  EXPECT_TRUE(IsLoudLevel(BlockLevel(alternating), -25.0));
  EXPECT_FALSE(IsLoudLevel(BlockLevel(alternating), -15.0));

  // The default -25 dB threshold lies at about 0.32 % of full scale.
  EXPECT_TRUE(IsLoudLevel(BlockLevel(Constant(100, 7000000)), -25.0));   // 0.33 %
  EXPECT_FALSE(IsLoudLevel(BlockLevel(Constant(100, 6700000)), -25.0));  // 0.31 %
}

TEST(BlockLevel, DurationSettingsBecomeBlockCounts) {
  // 2 s of 44100 Hz stereo in blocks of 1152 * 2 samples: 76.56 + 0.5 -> 77.
  EXPECT_EQ(SecondsToBlocks(2.0, 44100, 2, 2304), 77);
  EXPECT_EQ(SecondsToBlocks(30.0, 44100, 1, 1152), 1148);
  EXPECT_EQ(SecondsToBlocks(0.0, 44100, 2, 2304), 0);
  EXPECT_EQ(SecondsToBlocks(2.0, 44100, 2, 0), 0);
}

// Verdicts as text ('L' loud, 'Q' quiet) and marks as digits (CutMark values).
std::vector<std::uint8_t> Verdicts(const std::string& text) {
  std::vector<std::uint8_t> v;
  for (char c : text)
    v.push_back(c == 'L' ? 1 : 0);
  return v;
}
std::string Marks(const std::vector<std::uint8_t>& marks) {
  std::string s;
  for (auto m : marks)
    s += static_cast<char>('0' + m);
  return s;
}

struct MarkCase {
  const char* what;
  const char* verdicts;
  CutMarkRules rules;
  const char* marks;
  bool detected;
  bool wholeFileQuiet;
};

CutMarkRules Rules(std::int64_t silence, bool delSil = false, std::int64_t minLength = -1) {
  CutMarkRules r;
  r.silenceBlocks = silence;
  r.deleteSilence = delSil;
  r.minDurActive = minLength >= 0;
  r.minLengthBlocks = minLength < 0 ? 0 : minLength;
  return r;
}

TEST(CutMarkBuilder, TurnsQuietRunsIntoCutsAndDrops) {
  const MarkCase cases[] = {
      {"no quiet block", "LLLL", Rules(2), "2222", false, false},
      {"run in the middle: cut after its last block", "LLQQQLL", Rules(3), "2222022", true, false},
      {"run in the middle, deleted: every block dropped", "LLQQQLL", Rules(3, true), "2211122",
       true, false},
      {"run too short", "LLQQLL", Rules(3), "222222", false, false},
      {"loud block before a run is not part of it", "LQQL", Rules(3), "2222", false, false},
      {"run at the start: no cut", "QQQLL", Rules(3), "22222", true, false},
      {"run at the start, deleted", "QQQLL", Rules(3, true), "11122", true, false},
      {"run at the end: no cut", "LLQQQ", Rules(3), "22222", true, false},
      {"runs at both ends, deleted", "QQQLLQQQ", Rules(3, true), "11122111", true, false},
      {"quiet throughout", "QQQQ", Rules(3), "2222", true, true},
      {"quiet throughout, deleted", "QQQQ", Rules(3, true), "1111", true, true},
      {"quiet throughout but shorter than the duration", "QQ", Rules(3), "22", false, false},
      {"two runs", "LQQLLQQL", Rules(2), "22022202", true, false},
      // Spacing: the first run ends 13 blocks in (> 8): a cut; the second ends only 8
      // blocks after the first run began: none.
      {"spacing keeps the first of two close runs", "LLLLLLLLLLQQQLLQQQL", Rules(3, false, 8),
       "2222222222220222222", true, false},
      {"without the spacing test both are cuts", "LLLLLLLLLLQQQLLQQQL", Rules(3),
       "2222222222220222202", true, false},
      // With deletion the spacing is measured to the run's start: 10 - 0 + 1 > 8, then
      // 15 - 10 + 1 = 6, not above 8.
      {"spacing measured from the run's start when deleting", "LLLLLLLLLLQQQLLQQQL",
       Rules(3, true, 8), "2222222222111222222", true, false},
      {"the run at the end is judged without the spacing test", "LQQQLQQQ", Rules(3, true, 100),
       "22222111", true, false},
  };
  for (const auto& c : cases) {
    const auto result = BuildCutMarks(Verdicts(c.verdicts), c.rules);
    EXPECT_EQ(Marks(result.marks), c.marks) << c.what;
    EXPECT_EQ(result.silentSectionDetected, c.detected) << c.what;
    EXPECT_EQ(result.wholeFileQuiet, c.wholeFileQuiet) << c.what;
  }
}

TEST(CutMarkBuilder, NoBlocksGiveNoMarksAndNoDetection) {
  const auto result = BuildCutMarks({}, Rules(1));
  EXPECT_TRUE(result.marks.empty());
  EXPECT_FALSE(result.silentSectionDetected);
  EXPECT_FALSE(result.wholeFileQuiet);
}

}  // namespace
}  // namespace sundrel
