// The name of one piece of a cut: the output pattern with its section tokens filled in.
#pragma once

#include <cstdint>
#include <string>

namespace sundrel {

inline constexpr const char* kSectionNumberToken = "[Section Number]";
inline constexpr const char* kSectionCountToken = "[Section Count]";

// `value` in decimal, zero-padded to at least `digWidth` digits ("%0*d"). The width is
// kept within 1 to 10, the range the settings panel allows: a width read from a damaged
// settings file must not turn into left-justified blanks or a huge field.
std::string FormatPieceNumber(std::int64_t value, int digWidth);

// `pattern` with every "[Section Number]" replaced by FormatPieceNumber(number) and every
// "[Section Count]" by FormatPieceNumber(count).
std::string PieceOutputPath(const std::string& pattern, std::int64_t number, std::int64_t count,
                            int digWidth);

}  // namespace sundrel
