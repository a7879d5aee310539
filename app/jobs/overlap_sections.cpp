/*
 * Lays out overlapping section spans, in interleaved samples, for the length and count cut modes.
 * Both functions turn seconds into samples with SamplesPerSecond and TruncatedCount, then place
 * sections from sample 0 at a fixed step. Each returns an empty list whenever the layout would not
 * give more than one useful piece.
 */
#include "app/jobs/overlap_sections.h"

#include <cmath>

namespace sundrel {

std::uint64_t TruncatedCount(double value) {
  // The test is written as !(value > 0) so that NaN, which compares false, also gives 0.
  if (!(value > 0))
    return 0;
  // 1.8e19 lies below 2^64 (about 1.84e19), so values from there up saturate and the cast below
  // stays in range.
  if (value >= 1.8e19)
    return UINT64_MAX;
  return static_cast<std::uint64_t>(value);
}

namespace {

std::uint64_t SamplesPerSecond(int channels, int sampleRate) {
  if (channels <= 0 || sampleRate <= 0)
    return 0;
  return static_cast<std::uint64_t>(channels) * static_cast<std::uint64_t>(sampleRate);
}

}  // namespace

std::vector<SectionSpan> OverlapSectionsByLength(std::uint64_t totalSamples, int channels,
                                                 int sampleRate, std::uint32_t lengthMs,
                                                 double overlapSeconds) {
  const std::uint64_t cr = SamplesPerSecond(channels, sampleRate);
  if (cr == 0)
    return {};
  const double crd = static_cast<double>(cr);
  // For example, stereo at 44100 Hz gives cr = 88200, and lengthMs 10000 is 882000 samples, so a
  // source of 882000 samples or fewer gives no list.
  if (static_cast<double>(totalSamples) <= crd * lengthMs / 1000.0 + 0.5)
    return {};
  const std::uint64_t overlap = TruncatedCount(crd * overlapSeconds);
  // With lengthMs 10000, an overlap of 1 s and cr 88200: step = trunc(88200 × 9.5) = 837900 and
  // overlap = 88200, so each piece is 926100 samples long.
  const std::uint64_t step = TruncatedCount(crd * (lengthMs / 1000.0 + 0.5 - overlapSeconds));
  if (step == 0)
    return {};
  const std::uint64_t remainder = totalSamples % step;
  // n rounds up, so a partial last step still gets its own piece.
  const std::uint64_t n = totalSamples / step + (remainder ? 1 : 0);
  if (n <= 1)
    return {};
  const std::uint64_t piece = step + overlap;
  // The check piece < step catches the sum wrapping past UINT64_MAX.
  if (piece < step || piece > totalSamples)
    return {};

  std::vector<SectionSpan> sections;
  for (std::uint64_t k = 0; k + 1 < n; ++k) {
    sections.push_back({k * step, piece});
    // Piece k ends at (k + 1) × step + overlap; once that reaches the file's end, further pieces
    // would add nothing, so the list stops here.
    if ((k + 1) * step + overlap >= totalSamples)
      return sections;
  }
  // The last piece runs for the remainder plus the overlap, or for a full step plus the overlap
  // when the length divides evenly.
  sections.push_back({(n - 1) * step, (remainder ? remainder : step) + overlap});
  return sections;
}

std::vector<SectionSpan> OverlapSectionsByCount(std::uint64_t totalSamples, int channels,
                                                int sampleRate, int count, double overlapSeconds) {
  const std::uint64_t cr = SamplesPerSecond(channels, sampleRate);
  if (cr == 0 || count < 1)
    return {};
  const std::uint64_t c = static_cast<std::uint64_t>(count);
  const std::uint64_t overlap = TruncatedCount(static_cast<double>(cr) * overlapSeconds);
  // Sums that would not fit are no sections worth cutting.
  if (overlap > (UINT64_MAX - totalSamples) / c)
    return {};
  // Example: T = 1000, count 3 and o = 50 give z = 1100 / 3 = 366, with starts at 0, 316 and 632;
  // the last piece ends at 998.
  const std::uint64_t z = (totalSamples + (c - 1) * overlap) / c;
  if (z >= totalSamples)
    return {};
  // z < T implies z >= o, so the step never goes below 0.
  std::vector<SectionSpan> sections;
  sections.reserve(c);
  std::uint64_t start = 0;
  for (std::uint64_t k = 0; k < c; ++k) {
    sections.push_back({start, z});
    start += z - overlap;
  }
  return sections;
}

}  // namespace sundrel
