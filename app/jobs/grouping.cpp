/*
 * Builds groups from one column's texts and puts that column in front of the sort keys. CGrouping
 * keeps the group column and the view flag, and works on the list only through IGroupingList: it
 * removes rows, writes labels, sets sort keys and sorts. The computed kinds write their labels
 * into kGroupLabelColumn first and then group by that column like any other, so the labels must be
 * in place before the groups are read.
 */
#include "app/jobs/grouping.h"

#include <algorithm>
#include <map>

#include "app/jobs/list_columns.h"

namespace sundrel {

namespace {

bool IsListColumn(int column) {
  return column >= 0 && column < kListColumnCount;
}

}  // namespace

// The map keeps headers in byte order, and each member list gets rows in ascending row number, so
// the groups follow header order and their rows follow list order.
std::vector<ListGroup> BuildGroups(const std::vector<CListEntry>& rows, int column) {
  if (!IsListColumn(column))
    return {};
  // std::string orders its texts byte by byte, as unsigned bytes.
  std::map<std::string, std::vector<std::size_t>> byHeader;
  for (std::size_t row = 0; row < rows.size(); ++row)
    byHeader[ColumnText(rows[row], static_cast<ListColumn>(column))].push_back(row);
  std::vector<ListGroup> groups;
  groups.reserve(byHeader.size());
  for (auto& [header, members] : byHeader)
    groups.push_back({header, std::move(members)});
  return groups;
}

CSortKeys SortKeysGroupedBy(const CSortKeys& keys, int column) {
  // Example: keys (Artist, Album desc, Title) grouped by Album become (Album asc, Artist, Title).
  // The earlier direction is dropped, and only the first matching key is erased.
  std::vector<SortKey> grouped = keys.keys();
  const auto listed = std::find_if(grouped.begin(), grouped.end(), [&](const SortKey& key) {
    return key.column == static_cast<ListColumn>(column);
  });
  if (listed != grouped.end())
    grouped.erase(listed);
  grouped.insert(grouped.begin(), SortKey{static_cast<ListColumn>(column), true});
  return CSortKeys(grouped);  // keeps the first kMaxSortKeys
}

CGrouping::CGrouping(IGroupingList& list, CSettings& settings, int groupColumn)
    : list_(list), settings_(settings) {
  if (IsListColumn(groupColumn)) {
    groupColumn_ = groupColumn;
    groupView_ = true;
  }
}

void CGrouping::GroupByColumn(int column, bool resort) {
  if (!IsListColumn(column)) {
    groupView_ = false;
    groupColumn_ = kNotGrouped;
    return;
  }
  groupView_ = true;
  list_.SetSortKeys(SortKeysGroupedBy(list_.sortKeys(), column));
  groupColumn_ = column;
  if (resort)
    list_.Sort();
}

void CGrouping::GroupByKind(GroupingKind kind) {
  if (kind == GroupingKind::kNone)
    return;
  // Rows are removed before the labels are computed, so that labels[i] lines up with the rows
  // left. Cue tracks go only when grouping by size.
  list_.RemoveEntries(/*missingFiles=*/true, /*unreadable=*/true,
                      /*cueTracks=*/kind == GroupingKind::kSize);
  settings_.groupingMode = static_cast<std::int8_t>(kind);
  ComputeLabels(kind);
  GroupByColumn(kGroupLabelColumn);
}

void CGrouping::ComputeLabels(GroupingKind kind) {
  list_.SetGroupLabels(ComputeGroupLabels(kind, list_.Entries(), settings_));
}

void CGrouping::RefreshGrouping() {
  // For length and size, GroupByKind already regroups and resorts, so this returns early. Other
  // computed kinds only relabel and then fall through to the regroup below, which does not resort.
  if (groupColumn_ == kGroupLabelColumn) {
    const GroupingKind kind = GroupingKindOf(settings_.groupingMode);
    if (kind == GroupingKind::kLength || kind == GroupingKind::kSize) {
      GroupByKind(kind);
      return;
    }
    if (kind != GroupingKind::kNone)
      ComputeLabels(kind);
  }
  if (groupColumn_ != kNotGrouped)
    GroupByColumn(groupColumn_, /*resort=*/false);
}

std::vector<ListGroup> CGrouping::Groups() const {
  // grouped() needs both the view flag and a group column.
  if (!grouped())
    return {};
  return BuildGroups(list_.Entries(), groupColumn_);
}

}  // namespace sundrel
