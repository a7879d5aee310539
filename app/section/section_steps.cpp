/*
 * Works out where a step button moves a start or end position, always kept within 0 ... length:
 * sample steps use exact integer arithmetic, while time steps scale by samples per 10 ms in long
 * double.
 */
#include "app/section/section_steps.h"

namespace sundrel {

std::uint64_t SteppedPosition(std::uint64_t position, const SectionStep& step, bool forward,
                              double samplesPer10ms, std::uint64_t length) {
  if (step.samples > 0) {
    // Whole samples stay in integers, so a step lands exactly at any file length.
    const auto amount = static_cast<std::uint64_t>(step.samples);
    if (forward)
      return length - position <= amount ? length : position + amount;
    return position <= amount ? 0 : position - amount;
  }
  const long double amount = static_cast<long double>(step.tenMsUnits) * samplesPer10ms;
  const long double sum = forward ? static_cast<long double>(position) + amount
                                  : static_cast<long double>(position) - amount;
  // A fractional landing point truncates, so at 441 samples per 10 ms, "+0.1 Second" from 1000
  // reaches 1000 + 4410 = 5410.
  if (sum <= 0)
    return 0;
  if (sum >= static_cast<long double>(length))
    return length;
  return static_cast<std::uint64_t>(sum);
}

}  // namespace sundrel
