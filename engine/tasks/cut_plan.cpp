#include "engine/tasks/cut_plan.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "engine/tasks/amplitude_analysis.h"

namespace sundrel {

namespace {
// Truncation toward zero of a double that may be out of range or not a number.
std::int64_t TruncToFrames(double value) {
  if (!(value > 0))
    return 0;
  if (value >= 9.0e18)
    return static_cast<std::int64_t>(9.0e18);
  return static_cast<std::int64_t>(value);
}
}  // namespace

std::int64_t FramesPerPieceByTime(int sampleRate, double lengthMs, int samplesPerFrame) {
  if (samplesPerFrame <= 0)
    return 0;
  return TruncToFrames(sampleRate * 0.001 * lengthMs / samplesPerFrame + 1.5);
}

std::int64_t FramesPerPieceByCount(std::int64_t totalSamples, int channels, int samplesPerFrame,
                                   int count) {
  if (channels <= 0 || samplesPerFrame <= 0 || count <= 0)
    return 0;
  return TruncToFrames(static_cast<double>(totalSamples) / channels / samplesPerFrame / count +
                       1.5);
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

std::optional<std::int64_t> PieceCountOf(const CutRules& rules, std::int64_t frames) {
  if (frames <= 0)
    return 0;
  if (!rules.splitByMode)
    return 1;
  if (rules.mode != kCutByTime && rules.mode != kCutByCount)
    return std::nullopt;
  // A piece ends after its frame number framesPerPiece + 1 (see AddFrame).
  const std::int64_t perPiece = std::max<std::int64_t>(0, rules.framesPerPiece) + 1;
  return frames / perPiece + (frames % perPiece != 0 ? 1 : 0);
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
  if (current_.frameCount > 0)
    pieces_.push_back(current_);
  current_ = CutPiece{};
  framesInPiece_ = 0;
}

void CutPlanner::AddFrame(std::uint64_t offset, std::uint32_t length, int bitrate) {
  ++framesInPiece_;
  if (!rules_.splitByMode) {
    AddToPiece(offset, length, bitrate);
    return;
  }
  bool endsPiece = false;
  switch (rules_.mode) {
    case kCutByTime:
    case kCutByCount:
      endsPiece = framesInPiece_ > rules_.framesPerPiece;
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
  ClosePiece();
  return std::move(pieces_);
}

}  // namespace sundrel
