// Text of a task's log lines: the local time as "%B %d, %Y %H:%M:%S   " (English month
// names whatever the locale, 24-hour time, three spaces), then the message.
#pragma once

#include <fmt/printf.h>

#include <ctime>
#include <string>

namespace sundrel {

// "January 05, 2025 13:04:09   " for the given broken-down local time.
std::string LogTimeStamp(const std::tm& localTime);
// The stamp of the current local time.
std::string LogTimeStampNow();

// `format` with the time stamp of now in place of its first "%s" ("%%" is a literal
// percent); a format without "%s" as it is.
std::string WithLogTimeStamp(const char* format);

// Formats a log line with printf rules. The time stamp stands in for the format's first
// "%s"; the arguments fill the conversions after it. "%s Task status: ERROR." gives
// "<stamp> Task status: ERROR.". A format without "%s" gets no stamp. The format is always
// one of the program's literals; outside text (paths, tag values) goes in as an argument.
// fmt::sprintf does the formatting: an argument of a type it cannot format does not
// compile, and one that does not fit its conversion (or a missing one) throws
// fmt::format_error, where printf would read past the arguments.
template <typename... Args>
std::string FormatLogLine(const char* format, const Args&... args) {
  return fmt::sprintf(WithLogTimeStamp(format), args...);
}

}  // namespace sundrel
