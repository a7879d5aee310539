/*
 * Reads a leading "<digits>[.<digits>]" both as separate integer parts and as a float, stopping at
 * the first character that does not fit.
 */
#include "engine/mpa/version_text.h"

namespace sundrel {

namespace {
constexpr int kMaxDigits = 6;

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// Consumes up to kMaxDigits digits from text[pos...]; returns how many.
int ReadDigits(std::string_view text, std::size_t& pos, int& value) {
  int digits = 0;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos]) && digits < kMaxDigits) {
    value = value * 10 + (text[pos] - '0');
    ++pos;
    ++digits;
  }
  return digits;
}
}  // namespace

std::optional<VersionText> ParseVersionText(std::string_view text) {
  VersionText version;
  std::size_t pos = 0;
  if (ReadDigits(text, pos, version.major) == 0)
    return std::nullopt;
  double value = version.major;
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    version.minorDigits = ReadDigits(text, pos, version.minor);
    double scale = 1;
    for (int i = 0; i < version.minorDigits; ++i)
      scale *= 10;
    // For "3.100", minor is 100 with 3 digits, so scale is 1000 and value is 3.1; a bare "3."
    // gives 0 digits, scale 1 and value 3.
    value += version.minor / scale;
  }
  version.value = static_cast<float>(value);
  return version;
}

}  // namespace sundrel
