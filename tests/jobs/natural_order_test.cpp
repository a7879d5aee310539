// Natural order of names: numbers by value, letter case aside, every text in its one place.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/jobs/natural_order.h"

namespace sundrel {
namespace {

TEST(CompareNatural, PairsInOrder) {
  // Each pair: the first sorts before the second (and the reverse pair after).
  struct Case {
    const char* before;
    const char* after;
  };
  const Case cases[] = {
      {"rel8", "rel9"},
      {"rel9", "rel88"},  // digits as numbers, not as text
      {"1.mp3", "10.mp3"},
      {"9.mp3", "10.mp3"},
      {"track 2", "track 10"},
      {"a2b1", "a2b10"},                                         // every run of digits counts
      {"x99999999999999999999998", "x99999999999999999999999"},  // past 64 bits
      {"x007", "x8"},                                            // leading zeros do not count...
      {"x01", "x1"},   // ...until all else ties: then the bytes, so never equal
      {"Abc", "abc"},  // the same: case only breaks the tie
      {"abc", "ABD"},  // letters compare without their case
      {"Zebra", "zulu"},
      {"a", "a1"},    // a prefix first
      {"a 1", "a1"},  // a number sorts where "0" would: after blanks and "-"...
      {"a-1", "a1"},
      {"a1", "aa"},  // ...and before letters
      {"\xC5\xA0"
       "a",
       "\xC5\xA1"
       "b"},  // "Ša" < "šb": Latin Extended-A folds
      {"\xC3\x89"
       "a",
       "\xC3\xA9"
       "b"},  // "Éa" < "éb": Latin-1 folds
      {"\xD0\x90"
       "1",
       "\xD0\xB0"
       "2"},                           // "А1" < "а2": Cyrillic folds
      {"zebra", "\xC3\xA9t\xC3\xA9"},  // non-ASCII letters by code point: "été" after "z"
      {"\xC5\xBD"
       "lu",
       "\xC5\xBE"
       "lu"
       "\xC5\xA5"},              // "Žlu" < "žluť"
      {"ok\xC3\xA9", "ok\xFF"},  // a byte that is no UTF-8 sorts last
  };
  for (const Case& c : cases) {
    EXPECT_LT(CompareNatural(c.before, c.after), 0) << c.before << " | " << c.after;
    EXPECT_GT(CompareNatural(c.after, c.before), 0) << c.before << " | " << c.after;
  }
  EXPECT_EQ(CompareNatural("rel10", "rel10"), 0);
  EXPECT_EQ(CompareNatural("", ""), 0);
  // Folded, case and leading zeros tie.
  EXPECT_EQ(CompareNaturalFolded("Abc 01", "aBC 1"), 0);
  EXPECT_EQ(CompareNaturalFolded("\xC5\xA0pac\xC3\xADrka", "\xC5\xA1PAC\xC3\x8DRKA"), 0);
  EXPECT_LT(CompareNaturalFolded("rel9", "REL10"), 0);
}

TEST(CompareNatural, SortIsTheSameWhateverTheInputOrder) {
  const std::vector<std::string> expected = {"01.mp3", "1.mp3",   "2.mp3",  "9.mp3", "10.mp3",
                                             "Rel8",   "rel8",    "rel9",   "rel88", "track",
                                             "Track1", "track01", "track1", "zz"};
  std::vector<std::string> names = expected;
  std::reverse(names.begin(), names.end());
  const auto less = [](const std::string& a, const std::string& b) {
    return CompareNatural(a, b) < 0;
  };
  for (int round = 0; round < 3; ++round) {
    std::sort(names.begin(), names.end(), less);
    EXPECT_EQ(names, expected);
    std::rotate(names.begin(), names.begin() + 5, names.end());
  }
}

}  // namespace
}  // namespace sundrel
