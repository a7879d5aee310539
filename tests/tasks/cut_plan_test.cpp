#include "engine/tasks/cut_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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

// The first frame of each piece and the frames of each, as the planner gives them.
struct PieceShape {
  std::vector<std::int64_t> firsts;
  std::vector<std::int64_t> lengths;
};
PieceShape ShapeOf(const std::vector<CutPiece>& pieces) {
  PieceShape shape;
  std::int64_t first = 0;
  for (const CutPiece& piece : pieces) {
    shape.firsts.push_back(first);
    shape.lengths.push_back(piece.frameCount);
    first += piece.frameCount;
  }
  return shape;
}

// The frame nearest to `seconds` on a 44100 Hz Layer III grid (1152 samples a frame).
std::int64_t NearestFrameAt(double seconds) {
  return static_cast<std::int64_t>(std::floor(seconds * 44100 / 1152 + 0.5));
}

TEST(CutPlan, TimeAndCountPiecesStartAtTheFrameNearestTheirPlace) {
  // 19:57 of 44100 Hz stereo as LAME writes it: 45823.2 frames of audio and the padding.
  constexpr std::int64_t kFrames1957 = 45824;
  constexpr std::int64_t kFrames1000 = 22970;  // 10:00
  struct Case {
    const char* what;
    std::int64_t frames;
    int mode;
    std::uint32_t lengthMs;
    int count;
    std::int64_t startSample;  // of the section, interleaved stereo samples
    std::size_t pieces;
  };
  const Case cases[] = {
      {"19:57 in minutes", kFrames1957, kCutByTime, 60000, 0, 0, 20},
      {"10:00 in minutes: the padding frame stays with the tenth", kFrames1000, kCutByTime, 60000,
       0, 0, 10},
      {"10:00 and two frames more: they are a piece", kFrames1000 + 1, kCutByTime, 60000, 0, 0, 11},
      {"a section from 00:00:30.5 in 7.3 s pieces", 5000, kCutByTime, 7300, 0,
       static_cast<std::int64_t>(30.5 * 88200), 18},
      {"19:57 in 7", kFrames1957, kCutByCount, 0, 7, 0, 7},
      {"10:00 in 3", kFrames1000, kCutByCount, 0, 3, 0, 3},
      {"more pieces than frames: none empty", 5, kCutByCount, 0, 8, 0, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CutRules rules = Split(c.mode);
    rules.grid = c.mode == kCutByTime ? TimeGrid(c.startSample, 2, 44100, c.lengthMs, 1152)
                                      : CountGrid(c.frames, c.count);
    const auto frames = CbrFrames(static_cast<int>(c.frames));
    const auto pieces = Plan(rules, frames);
    ExpectFrameAligned(pieces, frames);
    EXPECT_EQ(PieceCountOf(rules, c.frames), static_cast<std::int64_t>(pieces.size()));
    ASSERT_EQ(pieces.size(), c.pieces);
    const PieceShape shape = ShapeOf(pieces);
    EXPECT_EQ(shape.firsts.back() + shape.lengths.back(), c.frames) << "a frame was lost";
    if (c.mode == kCutByTime) {
      // Piece k starts at the frame nearest to k lengths after the section's start, counted
      // on the file's grid; only the last piece may be longer (by less than two frames).
      const double start = c.startSample / 88200.0;
      const std::int64_t first = NearestFrameAt(start);
      for (std::size_t k = 0; k < pieces.size(); ++k)
        EXPECT_EQ(shape.firsts[k], NearestFrameAt(start + k * c.lengthMs / 1000.0) - first) << k;
      const std::int64_t fullEnd = NearestFrameAt(start + pieces.size() * c.lengthMs / 1000.0);
      EXPECT_LT(c.frames + first, fullEnd + 2);
    } else {
      const auto [shortest, longest] =
          std::minmax_element(shape.lengths.begin(), shape.lengths.end());
      EXPECT_LE(*longest - *shortest, 1);
    }
  }

  // The figures that the old rule of P + 1 frames a piece got wrong.
  CutRules minutes = Split(kCutByTime);
  minutes.grid = TimeGrid(0, 2, 44100, 60000, 1152);
  const PieceShape minutes1957 = ShapeOf(Plan(minutes, CbrFrames(kFrames1957)));
  EXPECT_EQ(minutes1957.firsts[19], 43641) << "1140 s is frame 43640.625";
  EXPECT_EQ(minutes1957.lengths[0], 2297);
  CutRules seven = Split(kCutByCount);
  seven.grid = CountGrid(kFrames1957, 7);
  EXPECT_EQ(ShapeOf(Plan(seven, CbrFrames(kFrames1957))).lengths,
            (std::vector<std::int64_t>{6546, 6547, 6546, 6546, 6546, 6547, 6546}));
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

TEST(CutPlan, CountModePiecesAreContiguousRangesOfTheSource) {
  const auto frames = CbrFrames(1000);
  CutRules rules = Split(kCutByCount);
  rules.grid = CountGrid(1000, 2);
  const auto pieces = Plan(rules, frames);
  ASSERT_EQ(pieces.size(), 2u);
  EXPECT_EQ(pieces[0].frameCount, 500);
  EXPECT_EQ(pieces[1].frameCount, 500);
  EXPECT_EQ(pieces[0].offset, frames.front().offset);
  EXPECT_EQ(pieces[1].offset, pieces[0].EndOffset());
  EXPECT_EQ(pieces[1].EndOffset(), frames.back().offset + frames.back().length);
  EXPECT_TRUE(pieces[0].uniform && pieces[1].uniform);
}

TEST(CutPlan, AHeldBackPieceSettlesOnceTheNextHoldsTwoFrames) {
  // Pieces of 10 frames (1152 x 10 samples at 1152 Hz): the walk may hand a closed piece
  // on only when no remainder can still join it.
  CutRules rules = Split(kCutByTime);
  rules.grid = TimeGrid(0, 1, 1152, 10000, 1152);
  const auto frames = CbrFrames(23);
  CutPlanner planner(rules);
  std::vector<std::size_t> settled;
  for (const auto& f : frames) {
    planner.AddFrame(f.offset, f.length, 128000);
    settled.push_back(planner.SettledPieces());
  }
  EXPECT_EQ(settled[9], 0u) << "piece 1 is closed, but one frame may still join it";
  EXPECT_EQ(settled[10], 0u);
  EXPECT_EQ(settled[11], 1u);
  EXPECT_EQ(settled[20], 1u);
  EXPECT_EQ(settled[21], 2u);
  const auto pieces = planner.Finish();
  ASSERT_EQ(pieces.size(), 3u);
  EXPECT_EQ(pieces[2].frameCount, 3);

  // A remainder of one frame joins the piece before, which stays one uniform range.
  const auto pieces21 = Plan(rules, CbrFrames(21));
  ASSERT_EQ(pieces21.size(), 2u);
  EXPECT_EQ(pieces21[1].frameCount, 11);
  EXPECT_TRUE(pieces21[1].uniform);
  EXPECT_EQ(pieces21[1].EndOffset(), CbrFrames(21).back().offset + CbrFrames(21).back().length);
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
  whole.grid = CountGrid(50, 10);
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
