#include "engine/tasks/log_line.h"

#include <array>

namespace sundrel {

namespace {

constexpr std::array<const char*, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

// Position of the first "%s" conversion in `format` ("%%" is a literal percent), or npos.
std::string::size_type FirstStringConversion(const std::string& format) {
  for (std::string::size_type i = 0; i + 1 < format.size(); ++i) {
    if (format[i] != '%')
      continue;
    if (format[i + 1] == 's')
      return i;
    ++i;  // skip the conversion character ("%%" included)
  }
  return std::string::npos;
}

}  // namespace

std::string LogTimeStamp(const std::tm& localTime) {
  const int month = localTime.tm_mon;
  const char* name = month >= 0 && month < 12 ? kMonthNames[month] : "?";
  return fmt::sprintf("%s %02d, %d %02d:%02d:%02d   ", name, localTime.tm_mday,
                      localTime.tm_year + 1900, localTime.tm_hour, localTime.tm_min,
                      localTime.tm_sec);
}

std::string LogTimeStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LogTimeStamp(local);
}

std::string WithLogTimeStamp(const char* format) {
  std::string withStamp(format ? format : "");
  const auto at = FirstStringConversion(withStamp);
  if (at != std::string::npos) {
    // The stamp holds no '%', so it can be spliced into the format as it is.
    withStamp.replace(at, 2, LogTimeStampNow());
  }
  return withStamp;
}

}  // namespace sundrel
