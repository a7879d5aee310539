/*
 * Tests the binary pattern-list format: a count followed by strings, each with a length prefix
 * that grows through 16-, 32- and 64-bit forms behind escape values. In the tests, 0xFFFF after a
 * 16-bit count or length leads to the 32-bit form, and 0xFFFFFFFF leads to the 64-bit form. A
 * string length byte of 0xFF leads to a 16-bit field; 0xFFFE there marks UTF-16 text with its own
 * length in characters. Reading either rebuilds UTF-8 strings or fails as a whole, and writing
 * always uses UTF-16 with the shortest length form.
 */
#include "app/jobs/pattern_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sundrel {
namespace {

using namespace std::string_literals;
using Patterns = std::vector<std::string>;

// Little-endian byte builders for the fields the format expects.
std::string Le16(unsigned value) {
  return {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
}
std::string Le32(std::uint32_t value) {
  return Le16(value & 0xFFFF) + Le16(value >> 16);
}
std::string Le64(std::uint64_t value) {
  return Le32(static_cast<std::uint32_t>(value)) + Le32(static_cast<std::uint32_t>(value >> 32));
}
// Writes each UTF-16 unit as two little-endian bytes; surrogate pairs pass through as two units.
std::string Wide(const std::u16string& text) {
  std::string out;
  for (char16_t unit : text)
    out += Le16(unit);
  return out;
}

struct ParseCase {
  const char* what;
  std::string bytes;
  Patterns expected;
};

TEST(PatternFileRead, ReadsEveryCountAndLengthFormOfBothCharacterSizes) {
  const std::string x300(300, 'x');
  const std::string y70000(70000, 'y');
  const ParseCase cases[] = {
      {"no entries", Le16(0), {}},
      {"8-bit strings",
       Le16(2) +
           "\x03"
           "abc" +
           "\x00"s,
       {"abc", ""}},
      {"8-bit UTF-8 text",
       Le16(1) +
           "\x06"
           "Caf\xC3\xA9!" +
           "",
       {"Café!"}},
      {"8-bit, 16-bit length", Le16(1) + "\xFF" + Le16(300) + x300, {x300}},
      {"8-bit, 32-bit length", Le16(1) + "\xFF" + Le16(0xFFFF) + Le32(70000) + y70000, {y70000}},
      {"8-bit, 64-bit length",
       Le16(1) + "\xFF" + Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le64(3) + "abc",
       {"abc"}},
      {"UTF-16 string",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\x02" + Wide(u"\u97F3\u697D"),
       {"\xE9\x9F\xB3\xE6\xA5\xBD"}},
      {"UTF-16 surrogate pair",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\x02" + Wide(u"\U0001F3B5"),
       {"\xF0\x9F\x8E\xB5"}},
      {"UTF-16, 16-bit length",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\xFF" + Le16(300) + Wide(std::u16string(300, u'x')),
       {x300}},
      {"UTF-16, 16-bit length 0xFFFE after the marker",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\xFF" + Le16(0xFFFE) + Wide(std::u16string(0xFFFE, u'z')),
       {std::string(0xFFFE, 'z')}},
      {"UTF-16, 32-bit length",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\xFF" + Le16(0xFFFF) + Le32(70000) +
           Wide(std::u16string(70000, u'y')),
       {y70000}},
      {"32-bit count",
       Le16(0xFFFF) + Le32(2) +
           "\x01"
           "a" +
           "\x01"
           "b",
       {"a", "b"}},
      {"64-bit count",
       Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le64(1) +
           "\x01"
           "a",
       {"a"}},
      {"mixed sizes",
       Le16(2) +
           "\x01"
           "a" +
           "\xFF" + Le16(0xFFFE) + "\x01" + Wide(u"b"),
       {"a", "b"}},
      {"bytes after the list are ignored",
       Le16(1) +
           "\x01"
           "a" +
           "trailing",
       {"a"}},
      {"NUL characters dropped",
       Le16(1) +
           "\x03"
           "a\0b"s +
           "",
       {"ab"}},
      {"bad UTF-8 replaced",
       Le16(1) + "\x02"
                 "\xC3(",
       {"\xEF\xBF\xBD("}},
      {"lone surrogate replaced",
       Le16(1) + "\xFF" + Le16(0xFFFE) + "\x02" +
           Wide(u"\xD800"
                u"a"),
       {"\xEF\xBF\xBD"
        "a"}},
  };
  for (const ParseCase& c : cases) {
    EXPECT_EQ(ParsePatternList(c.bytes), c.expected) << c.what;
  }
}

// Counts or lengths that promise more bytes than remain make the whole parse fail, with no partial
// list returned.
TEST(PatternFileRead, RefusesTruncatedAndLyingFiles) {
  const std::string lies[] = {
      ""s,
      "\x01"s,
      Le16(1),  // promised string missing
      Le16(3) +
          "\x01"
          "a",                                        // count past the bytes
      Le16(0xFFFF) + Le32(0xFFFFFFF0),                // huge 32-bit count
      Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le64(~0ull),  // huge 64-bit count
      Le16(1) +
          "\x05"
          "abc",                                         // 8-bit length past the end
      Le16(1) + "\xFF" + Le16(0xFFFE) + "\x02" + "abc",  // odd byte count for UTF-16
      Le16(1) + "\xFF" + Le16(0xFFFF) + Le32(0xFFFFFFFF) + Le64(~0ull) + "x",
      Le16(1) + "\xFF" + Le16(0xFFFE) + "\xFF" + Le16(0xFFFF) + Le32(0x80000000) + "xx",
  };
  for (const std::string& bytes : lies) {
    EXPECT_EQ(ParsePatternList(bytes), std::nullopt) << testing::PrintToString(bytes);
  }
  // Every proper prefix of a well-formed file is truncated.
  const std::string whole = SerializePatternList({"[Artist]\\[Album]", std::string(400, 'n')});
  for (std::size_t size = 0; size < whole.size(); ++size) {
    EXPECT_EQ(ParsePatternList(whole.substr(0, size)), std::nullopt) << size;
  }
}

TEST(PatternFileWrite, WritesUtf16InTheShortestLengthForm) {
  // Count 1, then 0xFF, 0xFFFE, 0xFF and length byte 2, then "a" and "é" as UTF-16 units 0x0061
  // and 0x00E9.
  EXPECT_EQ(SerializePatternList({"a\xC3\xA9"}),
            "\x01\x00\xFF\xFE\xFF\x02"
            "a\x00\xE9\x00"s);
  EXPECT_EQ(SerializePatternList({}), "\x00\x00"s);
  // Lengths 254 / 255 and 65533 / 65534 are where the length prefix grows.
  const struct {
    std::size_t length;
    std::string prefix;
  } forms[] = {
      {254, "\xFE"},
      {255, "\xFF" + Le16(255)},
      {65533, "\xFF" + Le16(65533)},
      {65534, "\xFF" + Le16(0xFFFF) + Le32(65534)},
  };
  for (const auto& form : forms) {
    const std::string bytes = SerializePatternList({std::string(form.length, 'q')});
    // The 5 bytes are the 16-bit count, the 0xFF byte and the 0xFFFE marker.
    EXPECT_EQ(bytes.substr(0, 5 + form.prefix.size()),
              Le16(1) + "\xFF" + Le16(0xFFFE) + form.prefix)
        << form.length;
    // Each character costs two bytes of UTF-16.
    EXPECT_EQ(bytes.size(), 5 + form.prefix.size() + 2 * form.length);
  }
}

TEST(PatternFileWrite, RoundTrips) {
  const Patterns lists[] = {
      {"[Source Filename] Section [Section Number] of [Section Count]"},
      {"", "Ünïcødé \xE9\x9F\xB3\xE6\xA5\xBD \xF0\x9F\x8E\xB5", std::string(70000, 'w')},
      Patterns(70000, "p"),  // the 32-bit count form
  };
  for (const Patterns& list : lists) {
    EXPECT_EQ(ParsePatternList(SerializePatternList(list)), list);
  }
}

}  // namespace
}  // namespace sundrel
