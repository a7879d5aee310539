// The twenty step buttons of the position editors: ten amounts, each with a "+" and a "-"
// button beside the start and beside the end position.
#pragma once

#include <array>
#include <cstdint>

namespace sundrel {

enum class SectionMarker { kStart, kEnd };

struct SectionStep {
  const char* plusLabel;
  const char* minusLabel;
  // Time steps move by tenMsUnits x samplesPer10ms (summed in floating point); sample
  // steps by exactly `samples`.
  double tenMsUnits;
  std::int64_t samples;
};

inline constexpr std::array<SectionStep, 10> kSectionSteps = {{
    {"+10 Minutes", "-10 Minutes", 60000, 0},
    {"+1 Minute", "-1 Minute", 6000, 0},
    {"+10 Seconds", "-10 Seconds", 1000, 0},
    {"+1 Second", "-1 Second", 100, 0},
    {"+0.1 Second", "-0.1 Second", 10, 0},
    {"+10000 Samples", "-10000 Samples", 0, 10000},
    {"+1000 Samples", "-1000 Samples", 0, 1000},
    {"+100 Samples", "-100 Samples", 0, 100},
    {"+10 Samples", "-10 Samples", 0, 10},
    {"+1 Sample", "-1 Sample", 0, 1},
}};

// Where a step from `position` lands, kept within 0 ... length.
std::uint64_t SteppedPosition(std::uint64_t position, const SectionStep& step, bool forward,
                              double samplesPer10ms, std::uint64_t length);

}  // namespace sundrel
