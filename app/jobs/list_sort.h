// Sorting of the file list: up to six (column, direction) keys, the most recent first, as the
// column header clicks build them and "SortEx" remembers them.
#pragma once

#include <cstddef>
#include <vector>

#include "app/jobs/list_columns.h"
#include "app/jobs/list_entry.h"

namespace sundrel {

struct SortKey {
  ListColumn column = ListColumn::kName;
  bool ascending = true;

  bool operator==(const SortKey&) const = default;
};

inline constexpr std::size_t kMaxSortKeys = 6;

class CSortKeys {
 public:
  // One key: Name ascending, the order of a list without remembered keys.
  CSortKeys();
  // The given keys, the first `kMaxSortKeys` at most; a later key on a column already
  // listed is dropped.
  explicit CSortKeys(const std::vector<SortKey>& keys);

  // A click on a column header: that column becomes the first key. A column that was a key
  // already leaves its place and comes first with its direction reversed; a new one comes
  // first ascending. The oldest key falls off beyond `kMaxSortKeys`.
  void Click(ListColumn column);

  const std::vector<SortKey>& keys() const { return keys_; }
  bool empty() const { return keys_.empty(); }
  // Direction the header arrow shows on the first key's column.
  bool ascending() const { return keys_.empty() || keys_.front().ascending; }

 private:
  std::vector<SortKey> keys_;
};

// Three-way comparison of two entries on one column: "Track" by track number then track
// total, "Size(MB)", "Frequency", "Channel" and "Bitrate" by their numbers, every other
// column by its cell text in natural order (CompareNatural: numbers in names by value,
// letter case aside).
int CompareColumn(const CListEntry& a, const CListEntry& b, ListColumn column);

// Three-way comparison by the keys in turn, each key breaking the ties of the ones before it,
// texts first without regard to letter case and leading zeros; only when every key ties so,
// the keys in turn once more with them. Every key sorts in the first key's direction.
int CompareEntries(const CListEntry& a, const CListEntry& b, const CSortKeys& keys);

// Sorts the entries by the keys; entries that compare equal keep their order.
void SortEntries(std::vector<CListEntry>& entries, const CSortKeys& keys);

}  // namespace sundrel
