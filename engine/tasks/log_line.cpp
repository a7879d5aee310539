#include "engine/tasks/log_line.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <vector>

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

std::string VFormat(const char* format, std::va_list args) {
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length <= 0)
    return {};
  std::vector<char> text(static_cast<std::size_t>(length) + 1);
  std::vsnprintf(text.data(), text.size(), format, args);
  return std::string(text.data(), static_cast<std::size_t>(length));
}

}  // namespace

std::string LogTimeStamp(const std::tm& localTime) {
  const int month = localTime.tm_mon;
  const char* name = month >= 0 && month < 12 ? kMonthNames[month] : "?";
  char text[96];
  std::snprintf(text, sizeof text, "%s %02d, %d %02d:%02d:%02d   ", name, localTime.tm_mday,
                localTime.tm_year + 1900, localTime.tm_hour, localTime.tm_min, localTime.tm_sec);
  return text;
}

std::string LogTimeStampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return LogTimeStamp(local);
}

std::string FormatLogLineV(const char* format, std::va_list args) {
  std::string withStamp(format ? format : "");
  const auto at = FirstStringConversion(withStamp);
  if (at != std::string::npos) {
    // The stamp holds no '%', so it can be spliced into the format as it is.
    withStamp.replace(at, 2, LogTimeStampNow());
  }
  return VFormat(withStamp.c_str(), args);
}

std::string FormatLogLine(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string line = FormatLogLineV(format, args);
  va_end(args);
  return line;
}

}  // namespace sundrel
