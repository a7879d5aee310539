// The columns of the file list and the text each shows for an entry. A view shows these texts
// as they are; sorting compares them (list_sort.h).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/jobs/list_entry.h"

namespace sundrel {

enum class ListColumn : int {
  kName = 0,
  kPath,
  kType,
  kTag,
  kArtist,
  kAlbumArtist,
  kAlbum,
  kTrack,
  kTitle,
  kGenre,
  kDate,
  kComment,
  kSize,
  kLastModified,
  kDuration,
  kFrequency,
  kChannel,
  kBitrate,
  kGroup,  // hidden: the group label
};

inline constexpr int kListColumnCount = 19;

enum class ColumnAlign { kLeft, kRight };

struct ListColumnInfo {
  const char* header;  // "" for the hidden group column
  ColumnAlign align;
  int defaultWidth;  // 0: hidden
};

// Header, alignment and default width of every column, by column number.
const std::array<ListColumnInfo, kListColumnCount>& ListColumns();

// The text of `column` for `entry`. An unreadable entry shows "Unknown" as its type and
// nothing for duration, frequency and channels; a duration that rounds to 0 seconds shows
// nothing; a bitrate of 0 shows nothing.
std::string ColumnText(const CListEntry& entry, ListColumn column);

// Version, layer and mode texts joined, e.g. "MPEG-1  Layer III  CBR"; "Unknown" when the
// entry is unreadable.
std::string TypeText(const CListEntry& entry);

// "%02d:%02d:%02d" of a whole number of seconds; the hours may exceed 99.
std::string FormatClock(std::uint64_t seconds);

// A last-write time as local time, "%Y/%m/%d %H:%M:%S".
std::string FormatLastModified(std::int64_t secondsSinceEpoch);

}  // namespace sundrel
