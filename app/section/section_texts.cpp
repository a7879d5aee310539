/*
 * Turns sample positions and tenths of a second into clock texts, with hours as wide as they need
 * to be.
 */
#include "app/section/section_texts.h"

#include <cinttypes>
#include <cstdio>

namespace sundrel {

std::string SectionTimeText(std::uint64_t samples, double samplesPer10ms) {
  std::uint64_t ms = 0;
  // A zero or negative rate leaves ms at 0, so the text reads "00:00:00.000".
  if (samplesPer10ms > 0) {
    // Long double keeps every sample count below 2^64 exact before the division.
    const long double value = static_cast<long double>(samples) * 10.0L / samplesPer10ms + 0.5L;
    ms = static_cast<std::uint64_t>(value);
  }
  char text[64];
  std::snprintf(text, sizeof text, "%02" PRIu64 ":%02" PRIu64 ":%02" PRIu64 ".%03" PRIu64,
                ms / 3600000, ms % 3600000 / 60000, ms % 60000 / 1000, ms % 1000);
  return text;
}

std::string TenthsText(std::int64_t tenths) {
  // Negative tenths show as zero; 12345 tenths gives "00:20:34.5".
  if (tenths < 0)
    tenths = 0;
  char text[64];
  std::snprintf(text, sizeof text, "%02" PRId64 ":%02" PRId64 ":%02" PRId64 ".%" PRId64,
                tenths / 36000, tenths % 36000 / 600, tenths % 600 / 10, tenths % 10);
  return text;
}

}  // namespace sundrel
