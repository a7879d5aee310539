// "Cutter Pattern.ini": the output pattern list, stored as a serialised string list. All
// numbers are little-endian:
//
//   count      u16 n            when n < 0xFFFF
//              0xFFFF, u32 n    otherwise (0xFFFF, 0xFFFFFFFF, u64 n is read too)
//   n strings  [0xFF 0xFFFE]    marker: the characters are UTF-16LE, else 8-bit
//              u8 L             when L < 0xFF
//              0xFF, u16 L      when L < 0xFFFF (0xFFFE is the marker above, never a length)
//              0xFF, 0xFFFF, u32 L (and 0xFFFFFFFF, u64 L)
//              L characters, no terminator
//
// Written lists always use UTF-16. 8-bit strings are read as UTF-8, the system code page.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

// The list held in `bytes`, or nothing when the bytes end before the list does or a count or
// length promises more than the bytes hold. Bytes after the last string are ignored.
// Malformed text becomes U+FFFD; NUL characters are dropped, since no path may hold one.
std::optional<std::vector<std::string>> ParsePatternList(std::string_view bytes);

// The file's bytes for `patterns` (UTF-8 in, UTF-16 out).
std::string SerializePatternList(const std::vector<std::string>& patterns);

}  // namespace sundrel
