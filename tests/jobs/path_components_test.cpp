/*
 * Tests that file name components are cut to fit `kMaxNameBytes` without splitting a UTF-8
 * character. Value pieces are cut before literal text, whole pieces are never cut, and a name that
 * is empty, "." or ".." is replaced by "_".
 */
#include "app/jobs/path_components.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sundrel {
namespace {

// The cut point backs up to the start of any character that would straddle the limit; bytes that
// are not valid UTF-8 are cut at the limit as given.
TEST(Utf8CutPoint, NeverSplitsACharacter) {
  struct Case {
    std::string text;
    std::size_t maxBytes;
    std::size_t cut;
  };
  const Case cases[] = {
      {"abc", 5, 3},
      {"abc", 2, 2},
      {"a\xC3\xA9", 2, 1},          // é is two bytes
      {"\xF0\x9F\x98\x80x", 3, 0},  // a four-byte character
      {"\xF0\x9F\x98\x80x", 4, 4},
      {std::string(5, '\x80'), 4, 4},  // no valid UTF-8: cut where asked
  };
  for (const Case& c : cases)
    EXPECT_EQ(Utf8CutPoint(c.text, c.maxBytes), c.cut) << c.text << " " << c.maxBytes;
}

TEST(SafeComponent, CutsValuesBeforeTheLiteralTextAndNeverWholePieces) {
  const NamePiece ext{".mp3", NamePiece::kWhole};
  {
    // 200 + 100 + 4 bytes is 304, which is 49 over 255, so only the value is cut, from 200 down to
    // 151.
    const std::string name = SafeComponent({{std::string(200, 'v'), NamePiece::kValue},
                                            {std::string(100, 'l'), NamePiece::kLiteral},
                                            ext});
    EXPECT_EQ(name, std::string(151, 'v') + std::string(100, 'l') + ".mp3");
  }
  {
    // Two values are cut to one length: neither vanishes.
    const std::string name = SafeComponent({{std::string(200, 'a'), NamePiece::kValue},
                                            {"-", NamePiece::kLiteral},
                                            {std::string(180, 'b'), NamePiece::kValue},
                                            ext});
    EXPECT_EQ(name.size(), kMaxNameBytes);
    EXPECT_EQ(name, std::string(125, 'a') + "-" + std::string(125, 'b') + ".mp3");
  }
  {
    // Values used up: the literal text gives the rest.
    const std::string name = SafeComponent({{std::string(10, 'v'), NamePiece::kValue},
                                            {std::string(300, 'l'), NamePiece::kLiteral},
                                            {"[Section Number]", NamePiece::kWhole},
                                            ext});
    EXPECT_EQ(name, std::string(235, 'l') + "[Section Number].mp3");
  }
  // A name of exactly 255 bytes is kept as it is.
  EXPECT_EQ(SafeComponent({{std::string(255, 'x'), NamePiece::kValue}}), std::string(255, 'x'));
}

TEST(SafeComponent, NeutralisesNamesThatAreNoNames) {
  const std::vector<std::string> replaced = {"", ".", ".."};
  for (const std::string& text : replaced) {
    EXPECT_EQ(SafeComponent({{text, NamePiece::kValue}}), "_") << text;
    EXPECT_EQ(SafeComponent({{text, NamePiece::kLiteral}}), "_") << text;
  }
  EXPECT_EQ(SafeComponent({}), "_");
  // Pieces are judged once joined, so "." followed by "." makes ".." and is replaced.
  EXPECT_EQ(SafeComponent({{".", NamePiece::kValue}, {".", NamePiece::kLiteral}}), "_");
  // Only "." and ".." themselves are replaced; other dot names pass through unchanged.
  EXPECT_EQ(SafeComponent({{"...", NamePiece::kValue}}), "...");
  EXPECT_EQ(SafeComponent({{".hidden", NamePiece::kValue}}), ".hidden");
}

}  // namespace
}  // namespace sundrel
