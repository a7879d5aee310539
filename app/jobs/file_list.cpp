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

std::string TotalsText(const char* format, const ListTotals& totals) {
  char text[160];
  std::snprintf(text, sizeof text, format, totals.fileCount, totals.totalMB);
  const double seconds = totals.totalSeconds > 0 ? totals.totalSeconds : 0;
  return text + FormatClock(static_cast<std::uint64_t>(seconds));
}

// A file that is not there. A file that cannot be looked at (a folder without search
// permission, say) is not known to be gone and keeps its row.
bool IsMissing(const std::string& path) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (status.type() == std::filesystem::file_type::not_found)
    return true;
  return error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory;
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

std::size_t CFileList::size() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return rows_.size();
}

std::vector<CListEntry> CFileList::Entries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CListEntry> entries;
  entries.reserve(rows_.size());
  for (const Row& row : rows_)
    entries.push_back(row.entry);
  return entries;
}

std::vector<CListEntry> CFileList::SelectedEntries() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<CListEntry> entries;
  for (const Row& row : rows_) {
    if (row.selected)
      entries.push_back(row.entry);
  }
  return entries;
}

std::optional<CListEntry> CFileList::Entry(std::size_t row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row >= rows_.size())
    return std::nullopt;
  return rows_[row].entry;
}

bool CFileList::IsSelected(std::size_t row) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return row < rows_.size() && rows_[row].selected;
}

std::vector<std::size_t> CFileList::SelectedRows() const {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::size_t> selected;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].selected)
      selected.push_back(i);
  }
  return selected;
}

ListTotals CFileList::TotalsOf(bool selectedOnly) const {
  std::lock_guard<std::mutex> lock(mutex_);
  ListTotals totals;
  for (const Row& row : rows_) {
    if (selectedOnly && !row.selected)
      continue;
    ++totals.fileCount;
    totals.totalMB += row.entry.sizeMB;
    totals.totalSeconds += row.entry.duration;
  }
  return totals;
}

ListTotals CFileList::Totals() const {
  return TotalsOf(false);
}

ListTotals CFileList::SelectionTotals() const {
  return TotalsOf(true);
}

std::uint64_t CFileList::revision() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return revision_;
}

std::optional<std::size_t> CFileList::Append(std::vector<CListEntry> entries,
                                             const std::function<bool()>& stillWanted) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (stillWanted && !stillWanted())
    return std::nullopt;
  const std::size_t first = rows_.size();
  for (CListEntry& entry : entries)
    rows_.push_back(Row{std::move(entry), false});
  Changed();
  return first;
}

void CFileList::Select(std::size_t row, bool selected) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (row < rows_.size()) {
    rows_[row].selected = selected;
    Changed();
  }
}

void CFileList::SelectAll() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Row& row : rows_)
    row.selected = true;
  Changed();
}

void CFileList::SelectNone() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Row& row : rows_)
    row.selected = false;
  Changed();
}

void CFileList::ReverseSelection() {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Row& row : rows_)
    row.selected = !row.selected;
  Changed();
}

std::optional<std::size_t> CFileList::SelectNext() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (rows_.empty())
    return std::nullopt;
  std::size_t count = 0;
  std::size_t current = 0;
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].selected) {
      ++count;
      current = i;
    }
  }
  const std::size_t next = count == 1 ? (current + 1) % rows_.size() : 0;
  for (Row& row : rows_)
    row.selected = false;
  rows_[next].selected = true;
  Changed();
  return next;
}

std::optional<std::size_t> CFileList::FirstSelected() const {
  for (std::size_t i = 0; i < rows_.size(); ++i) {
    if (rows_[i].selected)
      return i;
  }
  return std::nullopt;
}

std::optional<std::size_t> CFileList::MoveFirstSelected(std::size_t (*target)(std::size_t,
                                                                              std::size_t)) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::optional<std::size_t> from = FirstSelected();
  if (!from)
    return std::nullopt;
  const std::size_t to = target(*from, rows_.size());
  if (to < *from)
    std::rotate(rows_.begin() + to, rows_.begin() + *from, rows_.begin() + *from + 1);
  else if (to > *from)
    std::rotate(rows_.begin() + *from, rows_.begin() + *from + 1, rows_.begin() + to + 1);
  Changed();
  return to;
}

std::optional<std::size_t> CFileList::MoveUp() {
  return MoveFirstSelected([](std::size_t from, std::size_t) { return from > 0 ? from - 1 : 0; });
}

std::optional<std::size_t> CFileList::MoveDown() {
  return MoveFirstSelected(
      [](std::size_t from, std::size_t size) { return from + 1 < size ? from + 1 : from; });
}

std::optional<std::size_t> CFileList::MoveToTop() {
  return MoveFirstSelected([](std::size_t, std::size_t) { return std::size_t{0}; });
}

std::optional<std::size_t> CFileList::MoveToBottom() {
  return MoveFirstSelected([](std::size_t, std::size_t size) { return size - 1; });
}

CSortKeys CFileList::sortKeys() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return sortKeys_;
}

void CFileList::SetSortKeys(const CSortKeys& keys) {
  std::lock_guard<std::mutex> lock(mutex_);
  sortKeys_ = keys;
}

void CFileList::ClickColumn(ListColumn column) {
  std::lock_guard<std::mutex> lock(mutex_);
  sortKeys_.Click(column);
  SortLocked();
}

void CFileList::Sort() {
  std::lock_guard<std::mutex> lock(mutex_);
  SortLocked();
}

void CFileList::SortLocked() {
  if (sortKeys_.empty() || rows_.size() < 2)
    return;
  std::vector<std::size_t> order(rows_.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return CompareEntries(rows_[a].entry, rows_[b].entry, sortKeys_) < 0;
  });
  std::vector<Row> sorted;
  sorted.reserve(rows_.size());
  for (std::size_t index : order)
    sorted.push_back(std::move(rows_[index]));
  rows_ = std::move(sorted);
  Changed();
}

std::size_t CFileList::RemoveIf(
    const std::function<bool(const CListEntry&, bool selected)>& remove) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t before = rows_.size();
  std::erase_if(rows_, [&](const Row& row) { return remove(row.entry, row.selected); });
  const std::size_t removed = before - rows_.size();
  if (removed != 0)
    Changed();
  return removed;
}

void CFileList::SetGroupLabels(const std::vector<std::string>& labels) {
  std::lock_guard<std::mutex> lock(mutex_);
  const std::size_t count = std::min(labels.size(), rows_.size());
  for (std::size_t i = 0; i < count; ++i)
    rows_[i].entry.groupLabel = labels[i];
  if (count != 0)
    Changed();
}

std::size_t CFileList::RemoveSelected() {
  return RemoveIf([](const CListEntry&, bool selected) { return selected; });
}

std::size_t CFileList::RemoveAll() {
  return RemoveIf([](const CListEntry&, bool) { return true; });
}

std::size_t CFileList::RemoveEntries(bool missingFiles, bool unreadable, bool cueTracks) {
  return RemoveIf([&](const CListEntry& entry, bool) {
    if (unreadable && entry.unreadable)
      return true;
    if (cueTracks && entry.isCueTrack)
      return true;
    return missingFiles && IsMissing(entry.FullPath());
  });
}

std::size_t CFileList::RemoveDuplicates() {
  // Rows are duplicates when they agree on this key, so keeping the first row of each key is
  // the same as removing, row by row, every later row equal to it.
  using Key = std::tuple<std::string, bool, int>;
  std::set<Key> seen;
  return RemoveIf([&](const CListEntry& entry, bool) {
    Key key{AsciiUpper(entry.FullPath()), entry.isCueTrack,
            entry.isCueTrack ? entry.trackNumber : 0};
    return !seen.insert(std::move(key)).second;
  });
}

void CFileList::RenameFile(const std::string& oldFullPath, const std::string& newName) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (Row& row : rows_) {
    if (row.entry.FullPath() == oldFullPath)
      row.entry.name = newName;
  }
  Changed();
}

}  // namespace sundrel
