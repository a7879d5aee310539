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

// The track of a cue sheet that a cut task cuts. Its outputs are numbered by the sheet, not
// by the cut: all tracks of a sheet share the file whose name the pattern takes, and a
// count of one piece per track would give every track the name "... 001 of 001".
struct CueTrackNumbering {
  std::int64_t track = 0;       // the track's number; 0: the task cuts no cue track
  std::int64_t trackCount = 0;  // the number of tracks of its sheet
};

// The name of piece `number` of `count` of a cue track: "[Section Count]" is the sheet's track
// count and "[Section Number]" the track's number, followed by "-" and the piece number
// when the track is cut into several pieces ("003-002" at width 3), so that the names sort
// in the order of the sheet and of the pieces.
std::string TrackPieceOutputPath(const std::string& pattern, const CueTrackNumbering& numbering,
                                 std::int64_t number, std::int64_t count, int digWidth);

}  // namespace sundrel
