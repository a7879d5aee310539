#include "app/jobs/natural_order.h"

#include <cstddef>

namespace sundrel {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The code point at `at`, advancing past it. Bytes that are not well-formed UTF-8 stand for
// themselves, each one alone, above every character (so they sort last, and consistently).
char32_t NextCodePoint(std::string_view text, std::size_t& at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    ++at;
    return lead;
  }
  std::size_t length = 0;
  char32_t value = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    value = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    value = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    value = lead & 0x07;
  }
  bool wellFormed = length > 0 && at + length <= text.size();
  for (std::size_t i = 1; wellFormed && i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[at + i]);
    wellFormed = (next & 0xC0) == 0x80;
    value = (value << 6) | (next & 0x3F);
  }
  if (wellFormed && ((length == 3 && (value < 0x800 || (value >= 0xD800 && value <= 0xDFFF))) ||
                     (length == 4 && (value < 0x10000 || value > 0x10FFFF))))
    wellFormed = false;
  if (!wellFormed) {
    ++at;
    return 0x110000 + lead;
  }
  at += length;
  return value;
}

// Small letter for the capitals of the scripts names are mostly written in.
char32_t FoldCase(char32_t c) {
  if (c >= 'A' && c <= 'Z')
    return c + 0x20;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7)
    return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) {
    // Latin Extended-A pairs capitals with the small letter after them, the even one first
    // except in 0x139-0x148 and 0x179-0x17E; 0x130, 0x131, 0x138, 0x149 and 0x17F are
    // unpaired, and 0x178 is the capital of 0xFF.
    if (c == 0x178)
      return 0xFF;
    if (c == 0x130 || c == 0x131 || c == 0x138 || c == 0x149 || c == 0x17F)
      return c;
    const bool oddCapital = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
    const bool capital = oddCapital ? (c % 2 == 1) : (c % 2 == 0);
    return capital ? c + 1 : c;
  }
  if ((c >= 0x391 && c <= 0x3A9 && c != 0x3A2) || (c >= 0x410 && c <= 0x42F))
    return c + 0x20;
  if (c >= 0x400 && c <= 0x40F)
    return c + 0x50;
  return c;
}

}  // namespace

int CompareNaturalFolded(std::string_view a, std::string_view b) {
  std::size_t i = 0;
  std::size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (IsDigit(a[i]) && IsDigit(b[j])) {
      // Compare the numbers: their significant digits, the longer run the larger.
      while (i < a.size() && a[i] == '0')
        ++i;
      while (j < b.size() && b[j] == '0')
        ++j;
      std::size_t endA = i;
      std::size_t endB = j;
      while (endA < a.size() && IsDigit(a[endA]))
        ++endA;
      while (endB < b.size() && IsDigit(b[endB]))
        ++endB;
      if (endA - i != endB - j)
        return endA - i < endB - j ? -1 : 1;
      const int digits = a.substr(i, endA - i).compare(b.substr(j, endB - j));
      if (digits != 0)
        return digits < 0 ? -1 : 1;
      i = endA;
      j = endB;
      continue;
    }
    // A number stands where its first digit would: after " ", "-" and ".", before letters.
    std::size_t nextI = i;
    std::size_t nextJ = j;
    const char32_t x = IsDigit(a[i]) ? U'0' : FoldCase(NextCodePoint(a, nextI));
    const char32_t y = IsDigit(b[j]) ? U'0' : FoldCase(NextCodePoint(b, nextJ));
    if (x != y)
      return x < y ? -1 : 1;
    i = nextI;
    j = nextJ;
  }
  if (i < a.size() || j < b.size())
    return i < a.size() ? 1 : -1;
  return 0;
}

int CompareNatural(std::string_view a, std::string_view b) {
  if (const int folded = CompareNaturalFolded(a, b); folded != 0)
    return folded;
  const int bytes = a.compare(b);
  return bytes < 0 ? -1 : (bytes > 0 ? 1 : 0);
}

}  // namespace sundrel
