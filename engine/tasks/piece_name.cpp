/*
 * Fills an output pattern's section tokens with zero-padded numbers, either by plain piece
 * numbering or by a cue track's number with a piece suffix.
 */
#include "engine/tasks/piece_name.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace sundrel {

namespace {

void ReplaceAll(std::string& text, std::string_view token, const std::string& value) {
  for (std::size_t at = text.find(token); at != std::string::npos;
       at = text.find(token, at + value.size()))
    text.replace(at, token.size(), value);
}

}  // namespace

std::string FormatPieceNumber(std::int64_t value, int digWidth) {
  const int width = std::clamp(digWidth, 1, 10);
  char text[32];
  // Width 3 and value 7 give "007". A negative value keeps its sign inside the width: -7 gives
  // "-07".
  std::snprintf(text, sizeof text, "%0*lld", width, static_cast<long long>(value));
  return text;
}

std::string PieceOutputPath(const std::string& pattern, std::int64_t number, std::int64_t count,
                            int digWidth) {
  std::string path = pattern;
  ReplaceAll(path, kSectionNumberToken, FormatPieceNumber(number, digWidth));
  ReplaceAll(path, kSectionCountToken, FormatPieceNumber(count, digWidth));
  return path;
}

std::string TrackPieceOutputPath(const std::string& pattern, const CueTrackNumbering& numbering,
                                 std::int64_t number, std::int64_t count, int digWidth) {
  std::string sectionNumber = FormatPieceNumber(numbering.track, digWidth);
  // A track cut into one piece gets only its number, e.g. "003". Piece 2 of 2 gives "003-002".
  if (count > 1)
    sectionNumber += "-" + FormatPieceNumber(number, digWidth);
  std::string path = pattern;
  ReplaceAll(path, kSectionNumberToken, sectionNumber);
  // The count is never below the track number, e.g. trackCount 0 with track 5 gives "005".
  ReplaceAll(path, kSectionCountToken,
             FormatPieceNumber(std::max(numbering.trackCount, numbering.track), digWidth));
  return path;
}

}  // namespace sundrel
