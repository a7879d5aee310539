// Grouping of the file list: by one of its columns (every distinct text a group), or by a
// label computed for every row into the hidden group column (group_labels.h). The grouping
// decides the sort keys and the groups "Join By Groups" makes one output of each.
// User-interface thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/jobs/group_labels.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/list_sort.h"
#include "app/jobs/settings.h"

namespace sundrel {

// "GroupColumn" values: a list column number, or kNotGrouped.
inline constexpr int kNotGrouped = 255;
inline constexpr int kGroupLabelColumn = static_cast<int>(ListColumn::kGroup);  // 18

// What the grouping needs of the file list. CFileList offers all of it but the labels.
class IGroupingList {
 public:
  virtual ~IGroupingList() = default;
  // Copies of the rows, in row order.
  virtual std::vector<CListEntry> Entries() const = 0;
  // Gives row i the label labels[i]; rows past the end of `labels` keep theirs.
  virtual void SetGroupLabels(const std::vector<std::string>& labels) = 0;
  // As CFileList::RemoveEntries.
  virtual std::size_t RemoveEntries(bool missingFiles, bool unreadable, bool cueTracks) = 0;
  virtual CSortKeys sortKeys() const = 0;
  virtual void SetSortKeys(const CSortKeys& keys) = 0;
  // Sorts the rows by the sort keys.
  virtual void Sort() = 0;
};

// One group as the grouped list shows it.
struct ListGroup {
  std::string header;             // the group column's text shared by its rows
  std::vector<std::size_t> rows;  // its rows' numbers, in list order
};

// One group per distinct text of `column` among `rows`, ordered by that text byte by byte
// (the order in which the grouped list shows them: "Group 1000" comes before "Group 101"),
// each with its rows in list order.
std::vector<ListGroup> BuildGroups(const std::vector<CListEntry>& rows, int column);

// `keys` with (`column`, ascending) in front, the column's earlier place removed, at most
// kMaxSortKeys kept.
CSortKeys SortKeysGroupedBy(const CSortKeys& keys, int column);

class CGrouping {
 public:
  // `groupColumn`: the column restored from the profile ("GroupColumn"); the group view is on
  // when it is not kNotGrouped. A value that is no list column counts as kNotGrouped. The
  // groups themselves come with the first RefreshGrouping. `settings` is the live record:
  // the grouping reads the limits from it and writes "ClmMode".
  CGrouping(IGroupingList& list, CSettings& settings, int groupColumn = kNotGrouped);

  // "GroupColumn", to be saved in the profile.
  int groupColumn() const { return groupColumn_; }
  bool groupView() const { return groupView_; }
  // True when the list is shown in groups ("Join By Groups" needs it; the move commands are
  // disabled while it is).
  bool grouped() const { return groupView_ && groupColumn_ != kNotGrouped; }

  // Groups by `column` (a list column number), or removes the grouping for kNotGrouped: the
  // column becomes the first sort key, ascending; with `resort` the rows are sorted. A value
  // that is no list column removes the grouping too.
  void GroupByColumn(int column, bool resort = true);

  // The commands "Group By Count", "Length", "Size", "Artist  +  Album" and
  // "Album Artist  +  Album": removes rows whose file is gone and unreadable rows (by size,
  // cue tracks as well), sets "ClmMode", computes the labels and groups by them, resorting.
  void GroupByKind(GroupingKind kind);

  // Fills the label column for `kind` over the rows in their current order.
  void ComputeLabels(GroupingKind kind);

  // After rows were added: recomputes computed labels ("ClmMode"; by length and by size the
  // whole command runs again) and rebuilds the groups without resorting.
  void RefreshGrouping();

  // The groups as the list shows them now; empty when not grouped.
  std::vector<ListGroup> Groups() const;

 private:
  IGroupingList& list_;
  CSettings& settings_;
  int groupColumn_ = kNotGrouped;
  bool groupView_ = false;
};

}  // namespace sundrel
