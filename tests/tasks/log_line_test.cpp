#include "engine/tasks/log_line.h"

#include <gtest/gtest.h>

#include <clocale>
#include <string>

#include "tests/support/recording_sink.h"

namespace sundrel {
namespace {

TEST(LogLine, StampUsesEnglishMonthsAndPaddedFields) {
  struct Case {
    int year, month, day, hour, minute, second;
    const char* expected;
  } cases[] = {
      {2025, 0, 5, 13, 4, 9, "January 05, 2025 13:04:09   "},
      {1999, 11, 31, 23, 59, 59, "December 31, 1999 23:59:59   "},
      {2024, 8, 10, 0, 0, 0, "September 10, 2024 00:00:00   "},
  };
  // The month names do not follow the user's locale (a French one, when installed).
  std::setlocale(LC_TIME, "fr_FR.UTF-8");
  for (const auto& c : cases) {
    std::tm t{};
    t.tm_year = c.year - 1900;
    t.tm_mon = c.month;
    t.tm_mday = c.day;
    t.tm_hour = c.hour;
    t.tm_min = c.minute;
    t.tm_sec = c.second;
    EXPECT_EQ(LogTimeStamp(t), c.expected);
  }
  std::setlocale(LC_TIME, "C");
}

TEST(LogLine, TheStampTakesTheFirstStringConversion) {
  EXPECT_TRUE(test::IsLogLine(FormatLogLine("%s Fail to create folder %s", "/music/out"),
                              " Fail to create folder /music/out"));
  EXPECT_TRUE(test::IsLogLine(FormatLogLine("%s 100%% of %d files", 3), " 100% of 3 files"));
  // A literal "%%s" is not a conversion; the stamp goes to the real "%s" after it.
  const std::string line = FormatLogLine("%%s %s end");
  EXPECT_EQ(line.rfind("%s ", 0), 0u) << line;
  EXPECT_TRUE(test::IsLogLine(line.substr(3), " end")) << line;
  EXPECT_EQ(FormatLogLine("no stamp %d", 7), "no stamp 7");
}

}  // namespace
}  // namespace sundrel
