/*
 * Implements CTocBuilder's sampled offsets. AddFrame and AddSpan record the offset of every
 * step_-th frame in offsets_, and Compact halves the table and doubles step_ when it fills.
 * OffsetOfFrame reads a kept offset or interpolates between kept neighbours, or toward the totals
 * past the last one. Build samples 100 evenly spaced frames and scales each offset against the
 * byte total.
 */
#include "engine/tasks/toc_builder.h"

namespace sundrel {

namespace {

// a * b / c without overflow for 64-bit operands (c > 0).
std::uint64_t MulDiv(std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  // The 128-bit product of two 64-bit operands cannot overflow; the quotient truncates.
  return static_cast<std::uint64_t>(static_cast<unsigned __int128>(a) * b / c);
}

}  // namespace

void CTocBuilder::Compact() {
  for (std::uint32_t i = 0; i < kSamples / 2; ++i)
    offsets_[i] = offsets_[2 * i];
  kept_ = kSamples / 2;
  step_ *= 2;
}

void CTocBuilder::AddFrame(std::uint32_t frameLength) {
  if (frames_ % step_ == 0) {
    if (kept_ == kSamples)
      Compact();
    // frames_ is a multiple of the doubled step too: it was kSamples * the old step.
    offsets_[kept_++] = bytes_;
  }
  ++frames_;
  bytes_ += frameLength;
}

void CTocBuilder::AddFrames(std::uint64_t count, std::uint32_t frameLength) {
  AddSpan(count, count * frameLength);
}

void CTocBuilder::AddSpan(std::uint64_t count, std::uint64_t bytes) {
  if (count == 0) {
    // No frames: the bytes only move the total, as Skip does.
    bytes_ += bytes;
    return;
  }
  const std::uint64_t end = frames_ + count;
  // The next frame index to record is kept_ * step_ (the first one not recorded yet).
  std::uint64_t next = static_cast<std::uint64_t>(kept_) * step_;
  while (next < end) {
    if (kept_ == kSamples) {
      Compact();
      next = static_cast<std::uint64_t>(kept_) * step_;
      continue;
    }
    // Offsets spread evenly: frames_ 10, step_ 4, kept_ 3 (next 12), count 10, bytes 4000 record
    // frame 12 at bytes_ + 800 and frame 16 at bytes_ + 2400.
    offsets_[kept_++] = bytes_ + MulDiv(next - frames_, bytes, count);
    next += step_;
  }
  frames_ = end;
  bytes_ += bytes;
}

std::uint64_t CTocBuilder::OffsetOfFrame(std::uint64_t index) const {
  // Any index at or past the end maps to the byte total.
  if (index >= frames_)
    return bytes_;
  const std::uint64_t k = index / step_;
  const std::uint64_t lowFrame = k * step_;
  const std::uint64_t low = offsets_[k];
  if (index == lowFrame)
    return low;
  // Past the last kept entry, interpolation runs toward (frames_, bytes_).
  std::uint64_t highFrame = frames_;
  std::uint64_t high = bytes_;
  if (k + 1 < kept_) {
    highFrame = (k + 1) * step_;
    high = offsets_[k + 1];
  }
  return low + MulDiv(high - low, index - lowFrame, highFrame - lowFrame);
}

std::array<std::uint8_t, CTocBuilder::kEntries> CTocBuilder::Build() const {
  std::array<std::uint8_t, kEntries> toc{};
  // Also keeps the division by bytes_ below from dividing by zero.
  if (bytes_ == 0)
    return toc;
  for (std::uint32_t i = 0; i < kEntries; ++i) {
    const std::uint64_t frame = MulDiv(i, frames_, kEntries);
    // Frame 500 of 1000 at offset 40000 of 100000 bytes gives entry 50 the value 102.
    const std::uint64_t value = MulDiv(OffsetOfFrame(frame), 256, bytes_);
    toc[i] = static_cast<std::uint8_t>(value > 255 ? 255 : value);
  }
  return toc;
}

}  // namespace sundrel
