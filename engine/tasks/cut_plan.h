// Planning a lossless cut: the frames of a section, fed one by one in file order, grouped
// into pieces by the cutting mode. Pure: no file access, so the rules are tested on made-up
// frame lists; the cutter feeds it from its frame walk.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/tasks/byte_stretch.h"

namespace sundrel {

// One output of a cut: a byte range of the source that begins with the header of its first
// frame and ends with the last byte of its last frame. What the frame walk stepped over
// between two of its frames lies in the range but is no part of the piece (`leftOut`): a
// piece holds frames only.
struct CutPiece {
  std::int64_t frameCount = 0;
  std::uint64_t offset = 0;
  std::uint64_t byteLength = 0;
  // Every frame has the bitrate of the first and follows the one before it without a gap:
  // frame offsets grow linearly (up to padding), so a seek table can be computed from the
  // counts alone.
  bool uniform = true;
  // The stretches of the range that are left out, in file order; empty for a clean range,
  // which is copied in one go.
  std::vector<ByteStretch> leftOut;

  std::uint64_t EndOffset() const { return offset + byteLength; }
  // The bytes the piece's frames take: the range less what is left out.
  std::uint64_t AudioBytes() const {
    std::uint64_t bytes = byteLength;
    for (const ByteStretch& stretch : leftOut)
      bytes -= stretch.length;
    return bytes;
  }
};

// Cutting modes ("Mode").
inline constexpr int kCutByTime = 0;
inline constexpr int kCutByCount = 1;
inline constexpr int kCutBySize = 2;
inline constexpr int kCutByAmplitude = 3;

// Where the pieces of the time and count modes begin. Piece k (counted from 0) starts at the
// frame of the section nearest to origin + k x step, positions counted in 1/unit frames from
// the first audio frame of the file (a tie goes to the later frame, as on the section grid of
// SectionFramesOf). So every piece starts within half a frame of its place and no error adds
// up from piece to piece.
struct PieceGrid {
  std::int64_t origin = 0;  // the section's start
  std::int64_t step = 0;    // one piece
  std::int64_t unit = 1;    // parts per frame

  // The frame piece k starts at, counted from the section's first frame.
  std::int64_t PieceStart(std::int64_t k) const;
  // How many frames of time a section of `frames` frames runs past piece k's exact place
  // (not rounded to a frame).
  double FramesPastPlace(std::int64_t k, std::int64_t frames) const;
};

// Time mode: pieces of `lengthMs` from the section's start (interleaved `startSample`).
PieceGrid TimeGrid(std::int64_t startSample, int channels, int sampleRate, std::uint32_t lengthMs,
                   int samplesPerFrame);
// Count mode: `count` pieces of a section of `frames` frames, which then differ in length by
// at most one frame.
PieceGrid CountGrid(std::int64_t frames, int count);

struct CutRules {
  // false: the whole section is one piece, whatever the mode.
  bool splitByMode = false;
  int mode = kCutByTime;
  // Modes 0 and 1: where the pieces start. In the time mode a last piece of fewer than two
  // frames (what the encoder added past the last full length) stays with the piece before.
  PieceGrid grid;
  // Mode 2: a piece ends after the first frame met when it already holds more bytes.
  double sizeLimitBytes = 0;
  // Mode 3: one CutMark per frame of the section (amplitude_analysis.h); frames beyond the
  // marks are kept. Must outlive the planner.
  std::span<const std::uint8_t> cutMarks;
};

// The frames of a section on the one frame grid of its file: audio frame k (counted from the
// first frame after any VBR information frame) starts at per-channel sample
// k x samplesPerFrame. The section's start and end positions are each rounded to the nearest
// frame start (a tie goes to the later one), so sections that meet in time meet in frames
// too, and together hold every frame once. Counts are interleaved samples.
struct SectionFrames {
  std::int64_t first = 0;  // the first audio frame of the section
  // How many frames it holds; empty for a section without a length (to the end). 0 for a
  // section shorter than half a frame on either side of a frame start.
  std::optional<std::int64_t> count;
};
SectionFrames SectionFramesOf(std::int64_t startSample, std::int64_t lengthSamples, int channels,
                              int samplesPerFrame);

// How many pieces the time and count modes make of a section of `frames` frames; empty for
// the other modes, whose pieces depend on more than the count.
std::optional<std::int64_t> PieceCountOf(const CutRules& rules, std::int64_t frames);

class CutPlanner {
 public:
  explicit CutPlanner(const CutRules& rules);

  // The next frame of the section, in file order, with its bitrate (bit/s).
  void AddFrame(std::uint64_t offset, std::uint32_t length, int bitrate);
  // Closes the piece in progress and hands the plan over. A piece without any kept frame
  // (the frames of a section that were all dropped as silence) is no piece.
  std::vector<CutPiece> Finish();

  std::int64_t DroppedFrames() const { return dropped_; }
  // The pieces closed so far, in order; Finish adds the one in progress.
  const std::vector<CutPiece>& ClosedPieces() const { return pieces_; }
  // How many of the closed pieces stay as they are whatever frames follow: in the time mode
  // the last one may still take a remainder of one frame.
  std::size_t SettledPieces() const;

 private:
  void AddToPiece(std::uint64_t offset, std::uint32_t length, int bitrate);
  void ClosePiece();
  bool OnGrid() const;
  // The piece in progress joins the last closed one (they are contiguous).
  void MergeIntoLastPiece();

  CutRules rules_;
  std::vector<CutPiece> pieces_;
  CutPiece current_;
  int pieceBitrate_ = 0;
  int lastPieceBitrate_ = 0;        // of the last closed piece
  std::int64_t sectionFrames_ = 0;  // frames walked since the section began
  std::int64_t nextPiece_ = 1;      // grid modes: the piece that starts next
  std::int64_t nextStart_ = 0;      // and its first frame
  std::size_t markIndex_ = 0;
  std::int64_t dropped_ = 0;
};

}  // namespace sundrel
