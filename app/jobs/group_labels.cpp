#include "app/jobs/group_labels.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "app/jobs/list_columns.h"

namespace sundrel {

namespace {

std::string GroupNumberLabel(unsigned long long number) {
  char text[32];
  std::snprintf(text, sizeof text, "Group %03llu", number);
  return text;
}

// Length and size: a row joins the current group; once the accumulated amount exceeds the
// limit the next row opens a new group. Amounts that are no finite positive number add
// nothing, so one broken row cannot keep a group open forever or close every group.
template <typename Amount>
std::vector<std::string> AccumulatedLabels(const std::vector<CListEntry>& rows, double limit,
                                           Amount amountOf) {
  std::vector<std::string> labels;
  labels.reserve(rows.size());
  unsigned long long group = 1;
  double accumulated = 0.0;
  for (const CListEntry& row : rows) {
    labels.push_back(GroupNumberLabel(group));
    const double amount = amountOf(row);
    if (std::isfinite(amount) && amount > 0)
      accumulated += amount;
    if (accumulated > limit) {
      accumulated = 0.0;
      ++group;
    }
  }
  return labels;
}

std::vector<std::string> PairLabels(const std::vector<CListEntry>& rows, ListColumn first) {
  std::vector<std::string> labels;
  labels.reserve(rows.size());
  for (const CListEntry& row : rows)
    labels.push_back(ColumnText(row, first) + " " + ColumnText(row, ListColumn::kAlbum));
  return labels;
}

}  // namespace

GroupingKind GroupingKindOf(std::int8_t clmMode) {
  if (clmMode < static_cast<std::int8_t>(GroupingKind::kCount) ||
      clmMode > static_cast<std::int8_t>(GroupingKind::kAlbumArtistAlbum))
    return GroupingKind::kNone;
  return static_cast<GroupingKind>(clmMode);
}

std::vector<std::string> ComputeGroupLabels(GroupingKind kind, const std::vector<CListEntry>& rows,
                                            const CSettings& settings) {
  switch (kind) {
    case GroupingKind::kCount: {
      // The settings keep "GrpCount" within 2 to 1000; never divide by zero all the same.
      const std::size_t perGroup = std::max<std::size_t>(settings.groupFileCount, 1);
      std::vector<std::string> labels;
      labels.reserve(rows.size());
      for (std::size_t i = 0; i < rows.size(); ++i)
        labels.push_back(GroupNumberLabel(i / perGroup + 1));
      return labels;
    }
    case GroupingKind::kLength:
      return AccumulatedLabels(rows, static_cast<double>(settings.groupLengthSeconds),
                               [](const CListEntry& row) { return row.duration; });
    case GroupingKind::kSize:
      return AccumulatedLabels(rows, settings.groupSizeMb,
                               [](const CListEntry& row) { return row.sizeMB; });
    case GroupingKind::kArtistAlbum:
      return PairLabels(rows, ListColumn::kArtist);
    case GroupingKind::kAlbumArtistAlbum:
      return PairLabels(rows, ListColumn::kAlbumArtist);
    case GroupingKind::kNone:
      break;
  }
  return std::vector<std::string>(rows.size());
}

}  // namespace sundrel
