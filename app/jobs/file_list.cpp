/*
 * Keeps the list's rows in a deque with running totals and carries out every command that changes
 * them, bracketing each change with the observer's Begin and End calls so a view stays in step.
 * Selections arrive as row numbers and pass through NormalizedRows first. Every removal except
 * RemoveAll runs through RemoveIf, which decides every row before any row goes. Totals grow on
 * Append and are recounted after removals. Sort reorders by the sort keys and tells the observer
 * the new number of each old row.
 */
#include "app/jobs/file_list.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <numeric>
#include <set>
#include <tuple>
#include <utility>

#include "app/jobs/file_types.h"
#include "app/jobs/list_columns.h"

namespace sundrel {

namespace {

// The format takes the count (%zu) and then the megabytes; text past 159 characters is cut off by
// snprintf. Negative seconds become 0 before the cast to an unsigned clock value.
std::string TotalsText(const char* format, const ListTotals& totals) {
  char text[160];
  std::snprintf(text, sizeof text, format, totals.fileCount, totals.totalMB);
  const double seconds = totals.totalSeconds > 0 ? totals.totalSeconds : 0;
  return text + FormatClock(static_cast<std::uint64_t>(seconds));
}

void AddTo(ListTotals& totals, const CListEntry& entry) {
  ++totals.fileCount;
  totals.totalMB += entry.sizeMB;
  totals.totalSeconds += entry.duration;
}

}  // namespace

std::string ListStatusText(const ListTotals& totals) {
  if (totals.fileCount == 0)
    return "No file";
  return TotalsText("%zu file(s)   %.2f MB   ", totals);
}

std::string SelectionStatusText(const ListTotals& selected) {
  if (selected.fileCount == 0)
    return " No file selected";
  return TotalsText("%zu file(s) selected, %.2f MB   ", selected);
}

// A path that runs through a file where a folder should be (not_a_directory) counts as gone as
// well; any other error, such as a denied look, answers false.
bool IsMissingFile(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return true;
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
}

std::vector<CListEntry> ExistingEntries(std::vector<CListEntry> entries) {
  std::erase_if(entries, [](const CListEntry& entry) { return IsMissingFile(entry.FullPath()); });
  return entries;
}

// For example, {5, 2, 2, 9} with rowCount 6 becomes {2, 5}: 9 is past the end and the second 2 is
// dropped.
std::vector<std::size_t> NormalizedRows(std::vector<std::size_t> rows, std::size_t rowCount) {
  std::erase_if(rows, [rowCount](std::size_t row) { return row >= rowCount; });
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  return rows;
}

std::optional<std::size_t> NextSelectedRow(const std::vector<std::size_t>& selected,
                                           std::size_t rowCount) {
  if (rowCount == 0)
    return std::nullopt;
  const std::vector<std::size_t> rows = NormalizedRows(selected, rowCount);
  // With 4 rows, a selection of {1} gives 2 and {3} wraps to 0; an empty selection or {0, 2} gives
  // 0.
  return rows.size() == 1 ? (rows.front() + 1) % rowCount : 0;
}

std::vector<CListEntry> CFileList::EntriesAt(const std::vector<std::size_t>& rows) const {
  std::vector<CListEntry> entries;
  for (std::size_t row : NormalizedRows(rows, rows_.size()))
    entries.push_back(rows_[row]);
  return entries;
}

std::optional<CListEntry> CFileList::Entry(std::size_t row) const {
  if (row >= rows_.size())
    return std::nullopt;
  return rows_[row];
}

ListTotals CFileList::Totals() const {
  return totals_;
}

void CFileList::RecountTotals() {
  totals_ = {};
  for (const CListEntry& entry : rows_)
    AddTo(totals_, entry);
}

ListTotals CFileList::TotalsOf(const std::vector<std::size_t>& rows) const {
  ListTotals totals;
  for (std::size_t row : NormalizedRows(rows, rows_.size()))
    AddTo(totals, rows_[row]);
  return totals;
}

std::size_t CFileList::Append(std::vector<CListEntry> entries) {
  // The returned number is the old size, so an empty append returns the size and tells the
  // observer nothing.
  const std::size_t first = rows_.size();
  if (entries.empty())
    return first;
  // The totals and rows change only between the Begin and End calls, so the view hears the
  // insertion before it can ask for the new rows.
  if (observer_)
    observer_->BeginInsertRows(first, entries.size());
  for (const CListEntry& entry : entries)
    AddTo(totals_, entry);
  rows_.insert(rows_.end(), std::make_move_iterator(entries.begin()),
               std::make_move_iterator(entries.end()));
  if (observer_)
    observer_->EndInsertRows();
  return first;
}

std::optional<std::size_t> CFileList::MoveFirstSelected(const std::vector<std::size_t>& selected,
                                                        std::size_t (*target)(std::size_t,
                                                                              std::size_t)) {
  const std::vector<std::size_t> rows = NormalizedRows(selected, rows_.size());
  if (rows.empty())
    return std::nullopt;
  const std::size_t from = rows.front();
  // The target functions keep `to` below the size; rows is not empty here, so size - 1 cannot
  // wrap.
  const std::size_t to = target(from, rows_.size());
  // The observer's contract wants from != to, so a row already in place is reported back without a
  // move.
  if (to == from)
    return to;
  if (observer_)
    observer_->BeginMoveRow(from, to);
  // Moving from 4 to 1 rotates [1, 5) so that row 4 comes first and rows 1 to 3 shift down by one;
  // moving from 1 to 4 rotates row 1 to the end of [1, 5).
  if (to < from)
    std::rotate(rows_.begin() + to, rows_.begin() + from, rows_.begin() + from + 1);
  else
    std::rotate(rows_.begin() + from, rows_.begin() + from + 1, rows_.begin() + to + 1);
  if (observer_)
    observer_->EndMoveRow();
  return to;
}

std::optional<std::size_t> CFileList::MoveUp(const std::vector<std::size_t>& selected) {
  return MoveFirstSelected(selected,
                           [](std::size_t from, std::size_t) { return from > 0 ? from - 1 : 0; });
}

std::optional<std::size_t> CFileList::MoveDown(const std::vector<std::size_t>& selected) {
  return MoveFirstSelected(selected, [](std::size_t from, std::size_t size) {
    return from + 1 < size ? from + 1 : from;
  });
}

std::optional<std::size_t> CFileList::MoveToTop(const std::vector<std::size_t>& selected) {
  return MoveFirstSelected(selected, [](std::size_t, std::size_t) { return std::size_t{0}; });
}

std::optional<std::size_t> CFileList::MoveToBottom(const std::vector<std::size_t>& selected) {
  return MoveFirstSelected(selected, [](std::size_t, std::size_t size) { return size - 1; });
}

void CFileList::ClickColumn(ListColumn column) {
  sortKeys_.Click(column);
  Sort();
}

void CFileList::Sort() {
  if (sortKeys_.empty() || rows_.size() < 2)
    return;
  const auto before = [this](const CListEntry& a, const CListEntry& b) {
    return CompareEntries(a, b, sortKeys_) < 0;
  };
  // A load hands its rows in the list's order most of the time (a folder's files by name):
  // one look at each pair costs far less than a sort.
  if (std::is_sorted(rows_.begin(), rows_.end(), before))
    return;
  // The sort runs on row numbers rather than rows so that each row's old number is still known
  // when newRowOfOld is built.
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return before(rows_[a], rows_[b]); });
  // An unchanged order means no row moved, so the view is not told of a reorder.
  if (std::is_sorted(order.begin(), order.end()))
    return;
  if (observer_)
    observer_->BeginReorder();
  std::deque<CListEntry> sorted;
  std::vector<std::size_t> newRowOfOld(rows_.size());
  for (std::size_t i = 0; i < order.size(); ++i) {
    sorted.push_back(std::move(rows_[order[i]]));
    // For order {2, 0, 1}, old row 2 becomes row 0, so newRowOfOld is {1, 2, 0}.
    newRowOfOld[order[i]] = i;
  }
  rows_ = std::move(sorted);
  if (observer_)
    observer_->EndReorder(newRowOfOld);
}

std::size_t CFileList::RemoveIf(
    const std::function<bool(std::size_t row, const CListEntry&)>& remove) {
  // Every verdict is taken first, so `remove` sees the original row numbers.
  std::vector<bool> going(rows_.size());
  std::size_t count = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    going[i] = remove(i, rows_[i]);
    count += going[i] ? 1 : 0;
  }
  if (count == 0)
    return 0;
  // Removing every row goes through RemoveAll, so the view hears one reset instead of single
  // removals.
  if (count == rows_.size())
    return RemoveAll();
  if (!observer_) {
    std::size_t i = 0;
    std::erase_if(rows_, [&](const CListEntry&) { return going[i++]; });
    RecountTotals();
    return count;
  }
  // Runs of rows from the end, so that the numbers the observer hears stay those it knows.
  std::size_t end = rows_.size();
  // For going {F, T, T, F, T}, row 4 goes first and then rows 1 and 2. Rows below a run keep the
  // numbers the observer already has.
  while (end > 0) {
    if (!going[end - 1]) {
      --end;
      continue;
    }
    std::size_t first = end - 1;
    while (first > 0 && going[first - 1])
      --first;
    observer_->BeginRemoveRows(first, end - first);
    rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(first),
                rows_.begin() + static_cast<std::ptrdiff_t>(end));
    // The totals are recounted before EndRemoveRows so that they match the rows the view then
    // sees.
    RecountTotals();
    observer_->EndRemoveRows();
    end = first;
  }
  return count;
}

std::size_t CFileList::RemoveRows(const std::vector<std::size_t>& rows) {
  const std::vector<std::size_t> going = NormalizedRows(rows, rows_.size());
  return RemoveIf([&](std::size_t row, const CListEntry&) {
    return std::binary_search(going.begin(), going.end(), row);
  });
}

std::size_t CFileList::RemoveAll() {
  const std::size_t count = rows_.size();
  if (count == 0)
    return 0;
  if (observer_)
    observer_->BeginReset();
  rows_.clear();
  totals_ = {};
  if (observer_)
    observer_->EndReset();
  return count;
}

void CFileList::SetGroupLabels(const std::vector<std::string>& labels) {
  // Only the labelled rows, [0, count), are reported as changed, in one call.
  const std::size_t count = std::min(labels.size(), rows_.size());
  for (std::size_t i = 0; i < count; ++i)
    rows_[i].groupLabel = labels[i];
  if (count != 0 && observer_)
    observer_->RowsChanged(0, count);
}

std::size_t CFileList::RemoveEntries(bool missingFiles, bool unreadable, bool cueTracks) {
  return RemoveIf([&](std::size_t, const CListEntry& entry) {
    if (unreadable && entry.unreadable)
      return true;
    if (cueTracks && entry.isCueTrack)
      return true;
    // The file system is asked only for rows that the flag tests have not already removed.
    return missingFiles && IsMissingFile(entry.FullPath());
  });
}

std::size_t CFileList::RemoveDuplicates() {
  // Rows are duplicates when they agree on this key, so keeping the first row of each key is
  // the same as removing, row by row, every later row equal to it.
  using Key = std::tuple<std::string, bool, int>;
  // The track number counts only for cue tracks, so two file rows of one path match whatever their
  // track numbers hold.
  std::set<Key> seen;
  return RemoveIf([&](std::size_t, const CListEntry& entry) {
    Key key{AsciiUpper(entry.FullPath()), entry.isCueTrack,
            entry.isCueTrack ? entry.trackNumber : 0};
    // A failed insert means an earlier row had this key, so this row goes.
    return !seen.insert(std::move(key)).second;
  });
}

void CFileList::RenameFile(const std::string& oldFullPath, const std::string& newName) {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    // The path is compared exactly, with case, unlike RemoveDuplicates; each matching row is
    // reported on its own.
    if (rows_[i].FullPath() == oldFullPath) {
      rows_[i].name = newName;
      if (observer_)
        observer_->RowsChanged(i, 1);
    }
  }
}

}  // namespace sundrel
