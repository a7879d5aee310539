#include "engine/tasks/cut_plan.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"

namespace sundrel {
namespace {

// A made-up stream of 128 kbit/s 44100 Hz frames: 417 bytes, every third one padded.
struct Frame {
  std::uint64_t offset;
  std::uint32_t length;
};
std::vector<Frame> CbrFrames(int count, std::uint64_t start = 1000) {
  std::vector<Frame> frames;
  std::uint64_t offset = start;
  for (int i = 0; i < count; ++i) {
    const std::uint32_t length = i % 3 == 2 ? 418 : 417;
    frames.push_back({offset, length});
    offset += length;
  }
  return frames;
}

CutRules Split(int mode) {
  CutRules rules;
  rules.splitByMode = true;
  rules.mode = mode;
  return rules;
}

std::vector<CutPiece> Plan(const CutRules& rules, const std::vector<Frame>& frames) {
  CutPlanner planner(rules);
  for (const auto& f : frames)
    planner.AddFrame(f.offset, f.length, 128000);
  return planner.Finish();
}

// Pieces never overlap, follow the source's order, and begin and end on frame boundaries.
void ExpectFrameAligned(const std::vector<CutPiece>& pieces, const std::vector<Frame>& frames) {
  std::uint64_t previousEnd = 0;
  for (const auto& p : pieces) {
    EXPECT_GE(p.offset, previousEnd);
    bool startsOnFrame = false, endsOnFrame = false;
    for (const auto& f : frames) {
      startsOnFrame |= f.offset == p.offset;
      endsOnFrame |= f.offset + f.length == p.EndOffset();
    }
    EXPECT_TRUE(startsOnFrame && endsOnFrame) << p.offset << "+" << p.byteLength;
    previousEnd = p.EndOffset();
  }
}

TEST(CutPlan, FramesPerPieceFormulas) {
  // 44100 * 0.001 * 60000 / 1152 + 1.5 = 2298.375
  EXPECT_EQ(FramesPerPieceByTime(44100, 60000, 1152), 2298);
  // 1000 frames of stereo in two pieces: 500 + 1.5
  EXPECT_EQ(FramesPerPieceByCount(1000LL * 1152 * 2, 2, 1152, 2), 501);
  // Nonsense task values give no piece length rather than a division by zero.
  EXPECT_EQ(FramesPerPieceByCount(1000, 0, 1152, 2), 0);
  EXPECT_EQ(FramesPerPieceByTime(44100, 60000, 0), 0);
}

TEST(CutPlan, SectionsTakeTheirFramesFromTheOneFrameGrid) {
  constexpr std::int64_t kFrame = 1152 * 2;  // one frame of stereo, interleaved samples
  const std::int64_t minute = 44100LL * 60 * 2;
  struct Case {
    const char* what;
    std::int64_t start, length;
    std::int64_t first;
    std::optional<std::int64_t> count;
  } cases[] = {
      {"exactly ten frames take ten", 0, 10 * kFrame, 0, 10},
      {"a start inside the first half of a frame takes that frame", 100, 10 * kFrame, 0, 10},
      {"a start in the second half takes the next", kFrame / 2 + 2, 10 * kFrame, 1, 10},
      {"no length: to the end", 20 * kFrame, 0, 20, std::nullopt},
      {"a sliver between two frame starts holds nothing", 10 * kFrame + 2, 2, 10, 0},
      // 60 s is 2296.875 frames: the boundary goes to frame 2297 for both neighbours.
      {"00:00-01:00", 0, minute, 0, 2297},
      {"01:00-02:00", minute, minute, 2297, 2297},
      {"02:00-02:30", 2 * minute, minute / 2, 4594, 1148},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const SectionFrames frames = SectionFramesOf(c.start, c.length, 2, 1152);
    EXPECT_EQ(frames.first, c.first);
    EXPECT_EQ(frames.count, c.count);
  }
  // Neighbours meet exactly wherever the boundary falls (a length of 0 would mean "to the
  // end", so the first section always has one).
  for (std::int64_t boundary = 2; boundary < 3 * kFrame; boundary += 2 * 97) {
    const SectionFrames before = SectionFramesOf(0, boundary, 2, 1152);
    const SectionFrames after = SectionFramesOf(boundary, 5 * kFrame, 2, 1152);
    ASSERT_TRUE(before.count) << boundary;
    EXPECT_EQ(before.first + *before.count, after.first) << boundary;
  }
  EXPECT_EQ(SectionFramesOf(kFrame, kFrame, 0, 1152).count, std::nullopt) << "no format";
}

TEST(CutPlan, CountModeEndsEachPieceAfterFramesPerPiecePlusOne) {
  const auto frames = CbrFrames(1000);
  CutRules rules = Split(kCutByCount);
  rules.framesPerPiece = 501;
  const auto pieces = Plan(rules, frames);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].frameCount, 502);
  EXPECT_EQ(pieces[1].frameCount, 498);
  EXPECT_EQ(pieces[0].offset, frames.front().offset);
  EXPECT_EQ(pieces[1].offset, pieces[0].EndOffset());
  EXPECT_EQ(pieces[1].EndOffset(), frames.back().offset + frames.back().length);
  EXPECT_TRUE(pieces[0].uniform && pieces[1].uniform);
}

TEST(CutPlan, SizeModeEndsAfterTheFirstFrameMetAboveTheLimit) {
  const auto frames = CbrFrames(6000);
  CutRules rules = Split(kCutBySize);
  rules.sizeLimitBytes = 1.0 * 1048576;
  const auto pieces = Plan(rules, frames);
  ASSERT_EQ(pieces.size(), 3u);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_GT(pieces[i].byteLength, 1048576u);
    EXPECT_LT(pieces[i].byteLength, 1048576u + 2 * 418u);
  }
  ExpectFrameAligned(pieces, frames);
  std::int64_t total = 0;
  for (const auto& p : pieces)
    total += p.frameCount;
  EXPECT_EQ(total, 6000);
}

TEST(CutPlan, WithoutSplittingTheSectionIsOnePiece) {
  const auto frames = CbrFrames(50);
  CutRules whole;
  whole.framesPerPiece = 3;
  const auto pieces = Plan(whole, frames);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].frameCount, 50);
  EXPECT_TRUE(Plan(CutRules{}, {}).empty());
}

TEST(CutPlan, AmplitudeMarksCutAndDropWithoutEverSpanningADroppedFrame) {
  const auto frames = CbrFrames(14);
  // Frames 0-1 dropped (quiet start), cut after 4, 7-9 dropped (a deleted quiet run),
  // 12-13 dropped (quiet end). Frames beyond the marks would be kept.
  const std::vector<std::uint8_t> marks = {1, 1, 2, 2, 0, 2, 2, 1, 1, 1, 2, 2, 1, 1};
  CutRules rules = Split(kCutByAmplitude);
  rules.cutMarks = marks;
  CutPlanner planner(rules);
  for (const auto& f : frames)
    planner.AddFrame(f.offset, f.length, 128000);
  const auto pieces = planner.Finish();
  EXPECT_EQ(planner.DroppedFrames(), 7);
  struct Expected {
    int first, last;
  };
  const Expected expected[] = {{2, 4}, {5, 6}, {10, 11}};
  ASSERT_EQ(pieces.size(), std::size(expected));
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto& first = frames[expected[i].first];
    const auto& last = frames[expected[i].last];
    EXPECT_EQ(pieces[i].offset, first.offset) << i;
    EXPECT_EQ(pieces[i].EndOffset(), last.offset + last.length) << i;
    EXPECT_EQ(pieces[i].frameCount, expected[i].last - expected[i].first + 1) << i;
  }

  // Every frame dropped: nothing to write, not an empty piece.
  const std::vector<std::uint8_t> allDropped(14, kDropFrame);
  CutRules dropAll = Split(kCutByAmplitude);
  dropAll.cutMarks = allDropped;
  EXPECT_TRUE(Plan(dropAll, frames).empty());
}

TEST(CutPlan, BytesSkippedInsideAPieceStayInItsRange) {
  auto frames = CbrFrames(6);
  for (std::size_t i = 3; i < frames.size(); ++i)
    frames[i].offset += 7;  // 7 bytes of damage before frame 3
  const auto pieces = Plan(CutRules{}, frames);
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_EQ(pieces[0].frameCount, 6);
  EXPECT_EQ(pieces[0].EndOffset(), frames.back().offset + frames.back().length);
  EXPECT_FALSE(pieces[0].uniform);

  // A change of bitrate also makes a piece non-uniform.
  CutPlanner planner(CutRules{});
  planner.AddFrame(0, 417, 128000);
  planner.AddFrame(417, 522, 160000);
  EXPECT_FALSE(planner.Finish()[0].uniform);
}

}  // namespace
}  // namespace sundrel
