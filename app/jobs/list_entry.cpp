#include "app/jobs/list_entry.h"

namespace sundrel {

namespace {

// The leading number of `text` as a track field holds it: blanks skipped, an optional "+",
// then decimal digits. Anything else (a sign "-", letters) ends the number.
std::uint8_t LeadingNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  if (i < text.size() && text[i] == '+')
    ++i;
  unsigned value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    value = value * 10 + static_cast<unsigned>(text[i] - '0');
    if (value > 255)
      return 255;
  }
  return static_cast<std::uint8_t>(value);
}

}  // namespace

void SplitTrackText(std::string_view text, std::uint8_t& number, std::uint8_t& total) {
  const std::size_t slash = text.find('/');
  if (slash == std::string_view::npos) {
    number = LeadingNumber(text);
    total = 0;
    return;
  }
  number = LeadingNumber(text.substr(0, slash));
  total = LeadingNumber(text.substr(slash + 1));
}

}  // namespace sundrel
