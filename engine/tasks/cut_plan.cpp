#include "engine/tasks/cut_plan.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/tasks/amplitude_analysis.h"

namespace sundrel {

namespace {
// floor((value + unit / 2) / unit) for value >= 0: the nearest whole frame, a tie going up.
std::int64_t NearestFrame(__int128 value, std::int64_t unit) {
  if (value <= 0 || unit <= 0)
    return 0;
  const __int128 frame = (value + unit / 2) / unit;
  return frame > INT64_MAX ? INT64_MAX : static_cast<std::int64_t>(frame);
}
}  // namespace

std::int64_t PieceGrid::PieceStart(std::int64_t k) const {
  if (step <= 0 || unit <= 0)
    return k <= 0 ? 0 : INT64_MAX;
  const __int128 place = static_cast<__int128>(origin) + static_cast<__int128>(k) * step;
  const std::int64_t first = NearestFrame(origin, unit);
  const std::int64_t start = NearestFrame(place, unit);
  return start == INT64_MAX ? INT64_MAX : start - first;
}

double PieceGrid::FramesPastPlace(std::int64_t k, std::int64_t frames) const {
  if (step <= 0 || unit <= 0)
    return 0;
  const std::int64_t first = NearestFrame(origin, unit);
  const __int128 place = static_cast<__int128>(origin) + static_cast<__int128>(k) * step -
                         static_cast<__int128>(first) * unit;
  return static_cast<double>(frames) - static_cast<double>(place) / static_cast<double>(unit);
}

PieceGrid TimeGrid(std::int64_t startSample, int channels, int sampleRate, std::uint32_t lengthMs,
                   int samplesPerFrame) {
  // Thousandths of a per-channel sample keep every place exact: k pieces of lengthMs are
  // k x sampleRate x lengthMs of them.
  PieceGrid grid;
  if (channels <= 0 || sampleRate <= 0 || samplesPerFrame <= 0)
    return grid;
  grid.origin = std::max<std::int64_t>(0, startSample) / channels * 1000;
  grid.step = std::int64_t{sampleRate} * lengthMs;
  grid.unit = std::int64_t{samplesPerFrame} * 1000;
  return grid;
}

PieceGrid CountGrid(std::int64_t frames, int count) {
  PieceGrid grid;
  if (count <= 0)
    return grid;
  grid.step = std::max<std::int64_t>(0, frames);
  grid.unit = count;
  return grid;
}

SectionFrames SectionFramesOf(std::int64_t startSample, std::int64_t lengthSamples, int channels,
                              int samplesPerFrame) {
  SectionFrames frames;
  if (channels <= 0 || samplesPerFrame <= 0)
    return frames;
  // Integer arithmetic: a boundary on the grid must not move by a rounding error.
  const auto nearestFrame = [&](std::int64_t interleaved) {
    const std::int64_t perChannel = std::max<std::int64_t>(0, interleaved) / channels;
    return (perChannel + samplesPerFrame / 2) / samplesPerFrame;
  };
  frames.first = nearestFrame(startSample);
  if (lengthSamples != 0) {
    const std::int64_t end =
        lengthSamples > INT64_MAX - startSample ? INT64_MAX : startSample + lengthSamples;
    frames.count = std::max<std::int64_t>(0, nearestFrame(end) - frames.first);
  }
  return frames;
}

namespace {

// The most the encoder's delay and padding can leave after the last full length: two MPEG-1
// Layer III frames of samples (four of MPEG-2's shorter frames).
constexpr double kPaddingSamples = 2304.0;

// kPaddingSamples in frames of a time grid (whose unit is a thousandth of a sample per frame).
double PaddingFrames(const PieceGrid& grid) {
  return grid.unit > 0 ? kPaddingSamples * 1000.0 / static_cast<double>(grid.unit) : 0.0;
}

}  // namespace

std::optional<std::int64_t> PieceCountOf(const CutRules& rules, std::int64_t frames) {
  if (frames <= 0)
    return 0;
  if (!rules.splitByMode)
    return 1;
  if (rules.mode != kCutByTime && rules.mode != kCutByCount)
    return std::nullopt;
  // As the planner closes them: pieces that would hold no frame are none.
  std::int64_t pieces = 0;
  std::int64_t start = 0;
  std::int64_t lastPlace = 0;  // the grid index the last piece started at
  for (std::int64_t k = 1; start < frames; ++k) {
    const std::int64_t next = std::min(rules.grid.PieceStart(k), frames);
    if (next > start) {
      ++pieces;
      lastPlace = k - 1;
      start = next;
    }
  }
  if (rules.mode == kCutByTime && pieces > 1 &&
      rules.grid.FramesPastPlace(lastPlace, frames) < PaddingFrames(rules.grid))
    --pieces;
  return pieces;
}

CutPlanner::CutPlanner(const CutRules& rules) : rules_(rules) {
  if (OnGrid())
    nextStart_ = rules_.grid.PieceStart(nextPiece_);
}

bool CutPlanner::OnGrid() const {
  return rules_.splitByMode && (rules_.mode == kCutByTime || rules_.mode == kCutByCount);
}

std::size_t CutPlanner::SettledPieces() const {
  if (OnGrid() && rules_.mode == kCutByTime && !pieces_.empty() && current_.frameCount < 2)
    return pieces_.size() - 1;
  return pieces_.size();
}

void CutPlanner::AddToPiece(std::uint64_t offset, std::uint32_t length, int bitrate) {
  if (current_.frameCount == 0) {
    current_.offset = offset;
    pieceBitrate_ = bitrate;
  } else if (bitrate != pieceBitrate_ || offset != current_.EndOffset()) {
    current_.uniform = false;
    // Bytes between the frames were stepped over: they stay out of the piece. (A frame that
    // begins inside the one before, found a few bytes early, keeps the range contiguous.)
    if (offset > current_.EndOffset())
      current_.leftOut.push_back({current_.EndOffset(), offset - current_.EndOffset()});
  }
  ++current_.frameCount;
  current_.byteLength = offset + length - current_.offset;
}

void CutPlanner::ClosePiece() {
  if (current_.frameCount > 0) {
    pieces_.push_back(current_);
    lastPieceBitrate_ = pieceBitrate_;
  }
  current_ = CutPiece{};
}

void CutPlanner::MergeIntoLastPiece() {
  CutPiece& last = pieces_.back();
  last.uniform = last.uniform && current_.uniform && current_.offset == last.EndOffset() &&
                 pieceBitrate_ == lastPieceBitrate_;
  last.frameCount += current_.frameCount;
  last.byteLength = current_.EndOffset() - last.offset;
  current_ = CutPiece{};
}

void CutPlanner::AddFrame(std::uint64_t offset, std::uint32_t length, int bitrate) {
  ++sectionFrames_;
  if (!rules_.splitByMode) {
    AddToPiece(offset, length, bitrate);
    return;
  }
  bool endsPiece = false;
  switch (rules_.mode) {
    case kCutByTime:
    case kCutByCount:
      // The piece ends before the frame the next one starts at; a grid step shorter than a
      // frame gives pieces without frames, which are none.
      endsPiece = sectionFrames_ >= nextStart_;
      while (nextStart_ <= sectionFrames_)
        nextStart_ = rules_.grid.PieceStart(++nextPiece_);
      break;
    case kCutBySize:
      endsPiece = static_cast<double>(current_.AudioBytes()) > rules_.sizeLimitBytes;
      break;
    case kCutByAmplitude: {
      const std::uint8_t mark = markIndex_ < rules_.cutMarks.size() ? rules_.cutMarks[markIndex_]
                                                                    : std::uint8_t{kKeepFrame};
      ++markIndex_;
      if (mark == kDropFrame) {
        // A piece is one contiguous range: dropped frames are never inside one, so a drop
        // ends the piece in progress with its last kept frame.
        ++dropped_;
        ClosePiece();
        return;
      }
      endsPiece = mark == kCutAfter;
      break;
    }
    default:
      break;
  }
  AddToPiece(offset, length, bitrate);
  if (endsPiece)
    ClosePiece();
}

std::vector<CutPiece> CutPlanner::Finish() {
  // What the encoder put past the last full length (its delay and padding: less than
  // kPaddingSamples past the last piece's place) is no piece of its own.
  if (OnGrid() && rules_.mode == kCutByTime && !pieces_.empty() && current_.frameCount > 0 &&
      rules_.grid.FramesPastPlace(nextPiece_ - 1, sectionFrames_) < PaddingFrames(rules_.grid))
    MergeIntoLastPiece();
  ClosePiece();
  return std::move(pieces_);
}

}  // namespace sundrel
