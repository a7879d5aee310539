// Text of a task's log lines: the local time as "%B %d, %Y %H:%M:%S   " (English month
// names whatever the locale, 24-hour time, three spaces), then the message.
#pragma once

#include <cstdarg>
#include <ctime>
#include <string>

namespace sundrel {

// "January 05, 2025 13:04:09   " for the given broken-down local time.
std::string LogTimeStamp(const std::tm& localTime);
// The stamp of the current local time.
std::string LogTimeStampNow();

// Formats a log line with printf rules. The time stamp stands in for the format's first
// "%s"; the arguments fill the conversions after it. "%s Task status: ERROR." gives
// "<stamp> Task status: ERROR.". A format without "%s" gets no stamp. The format is always
// one of the program's literals; outside text (paths, tag values) goes in as an argument.
std::string FormatLogLine(const char* format, ...);
std::string FormatLogLineV(const char* format, std::va_list args);

}  // namespace sundrel
