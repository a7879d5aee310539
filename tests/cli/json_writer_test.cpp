// JSON output: any byte sequence must give a valid string literal, and numbers must read
// back as they were.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cli/json_writer.h"

namespace sundrel::cli {
namespace {

TEST(JsonWriter, StringsAreEscapedAndMalformedUtf8Replaced) {
  const std::string fffd = "\xEF\xBF\xBD";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "\"\""},
      {"plain text", "\"plain text\""},
      {"quote \" and \\ back", "\"quote \\\" and \\\\ back\""},
      {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
      {"\b\f", "\"\\b\\f\""},
      {std::string("nul\0x", 5), "\"nul\\u0000x\""},
      {"\x01\x1f\x7f", "\"\\u0001\\u001f\\u007f\""},
      {"/ stays", "\"/ stays\""},
      // Well-formed UTF-8 of every length passes as it is.
      {"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5", "\"\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5\""},
      // Latin-1 bytes, a lone continuation byte, a cut sequence at the end.
      {"caf\xE9", "\"caf" + fffd + "\""},
      {"\x80x", "\"" + fffd + "x\""},
      {"ab\xE2\x82", "\"ab" + fffd + fffd + "\""},
      // Overlong forms, a surrogate and a code point past U+10FFFF are not UTF-8.
      {"\xC0\xAF", "\"" + fffd + fffd + "\""},
      {"\xE0\x80\xAF", "\"" + fffd + fffd + fffd + "\""},
      {"\xED\xA0\x80", "\"" + fffd + fffd + fffd + "\""},
      {"\xF4\x90\x80\x80", "\"" + fffd + fffd + fffd + fffd + "\""},
      // A bad byte does not swallow the good character after it.
      {"\xC3(\xC3\xA9", "\"" + fffd + "(\xC3\xA9\""},
  };
  for (const auto& [input, expected] : cases)
    EXPECT_EQ(JsonString(input), expected) << "input of " << input.size() << " bytes";
}

TEST(JsonWriter, NumbersReadBackAndNonFiniteBecomesNull) {
  for (double value : {0.0, 1.0, -2.5, 0.1, 20.035918367346937, 1e300, -1e-300}) {
    const std::string text = JsonNumber(value);
    EXPECT_EQ(std::stod(text), value) << text;
  }
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::quiet_NaN()), "null");
  EXPECT_EQ(JsonNumber(std::numeric_limits<double>::infinity()), "null");
  EXPECT_EQ(JsonNumber(std::numeric_limits<std::uint64_t>::max()), "18446744073709551615");
  EXPECT_EQ(JsonNumber(std::numeric_limits<std::int64_t>::min()), "-9223372036854775808");
}

TEST(JsonWriter, ObjectsJoinMembersInOrder) {
  EXPECT_EQ(CJsonObject().Text(), "{}");
  const std::string text = CJsonObject()
                               .Add("name", "a\"b")
                               .Add("count", 3)
                               .Add("ok", false)
                               .Add("size", std::uint64_t{5000000000})
                               .AddRaw("list", "[1,2]")
                               .Add("ke\ny", 0.5)
                               .Text();
  EXPECT_EQ(text,
            "{\"name\":\"a\\\"b\",\"count\":3,\"ok\":false,\"size\":5000000000,\"list\":[1,2],"
            "\"ke\\ny\":0.5}");
}

}  // namespace
}  // namespace sundrel::cli
