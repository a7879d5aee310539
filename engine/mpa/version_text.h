// Version numbers written as text inside tags ("3.99r", "3.100", "3.00").
#pragma once

#include <optional>
#include <string_view>

namespace sundrel {

struct VersionText {
  int major = 0;
  int minor = 0;        // the digits after the dot as an integer: "3.100" gives 100
  int minorDigits = 0;  // how many digits it had
  float value = 0;      // the text read as a decimal number: "3.100" gives 3.1
};

// Reads "<digits>[.<digits>]" from the start of `text`; anything after the number is
// ignored. Empty when `text` does not start with a digit. At most 6 digits are taken on
// either side.
std::optional<VersionText> ParseVersionText(std::string_view text);

}  // namespace sundrel
