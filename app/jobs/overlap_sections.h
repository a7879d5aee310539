// Sections of a cut whose consecutive pieces overlap ("OvrDur"), for the time-length and the
// equal-count modes. Counts are interleaved samples, unsigned 64-bit. Pure functions.
#pragma once

#include <cstdint>
#include <vector>

namespace sundrel {

// trunc(value) as an unsigned sample count: 0 for anything not above 0 (NaN too), saturated
// at the top. The builders' sample arithmetic is done in doubles, as the counts are.
std::uint64_t TruncatedCount(double value);

// One section of a source: where it starts and how long it runs. In interleaved samples when
// a builder makes it; the section editor gives per-channel samples.
struct SectionSpan {
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  friend bool operator==(const SectionSpan&, const SectionSpan&) = default;
};

// Mode 0 ("Length" ms per piece): with cr = channels x sampleRate and o = trunc(cr x
// overlapSeconds), pieces of step + o samples start every step = trunc(cr x (length s + 0.5 -
// overlap s)) samples; the last one starts at (n - 1) x step and runs for the remainder plus
// the overlap (step plus the overlap when there is no remainder). Empty - no list - when the
// file is no longer than one piece, the step comes out 0 or less, there would be one piece
// only, or a piece would be longer than the file.
std::vector<SectionSpan> OverlapSectionsByLength(std::uint64_t totalSamples, int channels,
                                                 int sampleRate, std::uint32_t lengthMs,
                                                 double overlapSeconds);

// Mode 1 ("Count" pieces): every piece is z = (T + (count - 1) x o) / count samples long,
// each next one starting z - o after the one before. Empty when z reaches the file's length
// or the count is below 1.
std::vector<SectionSpan> OverlapSectionsByCount(std::uint64_t totalSamples, int channels,
                                                int sampleRate, int count, double overlapSeconds);

}  // namespace sundrel
