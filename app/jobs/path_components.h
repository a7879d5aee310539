// One component (folder or file name) of an output path, made safe to stand in the path: no
// longer than a file system takes, never empty, "." or "..". Pure functions; any thread.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

// Longest path component most Linux file systems take (NAME_MAX), in bytes.
inline constexpr std::size_t kMaxNameBytes = 255;

// The largest length, at most `maxBytes`, at which `text` can be cut without splitting a
// UTF-8 character. Text that is no valid UTF-8 there is cut at `maxBytes`.
std::size_t Utf8CutPoint(std::string_view text, std::size_t maxBytes);

// A stretch of a component, by how readily it may be shortened.
struct NamePiece {
  enum Kind {
    kValue,    // a value put into the pattern (tag text, file name): shortened first
    kLiteral,  // the pattern's own text: shortened only when the values are all gone
    kWhole,    // never cut (section tokens, the file name's ".mp3")
  };
  std::string text;
  Kind kind = kLiteral;
};

// The pieces joined and neutralised. Beyond kMaxNameBytes bytes, the value pieces are cut
// from their ends down to one common length, as far as needed; when that is not enough, the
// literal pieces likewise. Only a component made of almost nothing but whole pieces is cut
// straight (keeping its last whole piece). Cuts fall on UTF-8 character boundaries. A
// component that then is empty, "." or ".." becomes "_".
std::string SafeComponent(std::vector<NamePiece> pieces);

// True for a component that may stand in an output path: not empty, ".", "..", no NUL and no
// "/", at most kMaxNameBytes bytes.
bool IsSafeComponent(std::string_view component);

}  // namespace sundrel
