// The order in which people and file managers list names: "track2" before "track10".
#pragma once

#include <string_view>

namespace sundrel {

// Three-way comparison of two UTF-8 texts in natural order. Runs of ASCII digits compare
// as the numbers they write (any length, leading zeros aside) and sort before letters, as
// "0" does; letters compare without regard to case (ASCII, Latin-1, Latin Extended-A, Greek
// and Cyrillic capitals fold to their small letters); every other character compares by
// its code point. Texts that are equal so far ("a1" and "a01", "Abc" and "abc") compare
// by their bytes, so only identical texts are equal: the order is total, and a sort by it
// gives the same order whatever order the names came in.
int CompareNatural(std::string_view a, std::string_view b);

// CompareNatural without its last step: texts that differ only in letter case or in leading
// zeros compare equal, so that a sort on several keys lets the next key decide between them.
int CompareNaturalFolded(std::string_view a, std::string_view b);

}  // namespace sundrel
