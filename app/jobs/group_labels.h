// Computed groupings: the label every row gets in the hidden group column, by the kind in
// "ClmMode". Pure functions; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/settings.h"

namespace sundrel {

// "ClmMode" values.
enum class GroupingKind : std::int8_t {
  kNone = 0,              // no computed grouping (none, or by a column)
  kCount = 1,             // runs of "GrpCount" files
  kLength = 2,            // runs whose accumulated duration exceeds "GrpLength" seconds
  kSize = 3,              // runs whose accumulated size exceeds "GrpSize" MB
  kArtistAlbum = 4,       // Artist, a blank, Album
  kAlbumArtistAlbum = 5,  // Album Artist, a blank, Album
};

// The kind "ClmMode" holds, kNone for any other value.
GroupingKind GroupingKindOf(std::int8_t clmMode);

// One label per row, rows taken in list order:
//  - count: "Group %03d" with row / "GrpCount" + 1;
//  - length and size: "Group %03d" with a running group number; a row joins the current
//    group, and when the accumulated duration (or size) then exceeds the limit (strictly)
//    the next row opens a new group;
//  - artist and album kinds: the two column texts joined by a blank ("A " for an empty album).
// kNone gives every row an empty label.
std::vector<std::string> ComputeGroupLabels(GroupingKind kind, const std::vector<CListEntry>& rows,
                                            const CSettings& settings);

}  // namespace sundrel
