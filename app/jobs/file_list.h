// The file list: the rows in order, the sort keys, the totals and the two status texts, and
// the commands that change rows. One thread owns the list (the window's, or the command
// line's main thread): only it calls the members, so the list needs no lock. Other threads
// (the loader) hand finished rows to the owner, which appends them. The selection belongs to
// the view; commands that act on it take the selected row numbers. No call waits on file
// reading except the commands that test files themselves (Remove Dead, Delete Files, Rename).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/list_sort.h"

namespace sundrel {

struct ListTotals {
  std::size_t fileCount = 0;
  double totalMB = 0;       // sum of sizeMB
  double totalSeconds = 0;  // sum of duration
};

// Pane 0 of the status bar: "%d file(s)   %.2f MB   %02d:%02d:%02d" (seconds truncated), or
// "No file" for an empty list.
std::string ListStatusText(const ListTotals& totals);
// Pane 1: "%d file(s) selected, %.2f MB   %02d:%02d:%02d", or " No file selected".
std::string SelectionStatusText(const ListTotals& selected);

// Whether the file at `path` is gone. A file that cannot be looked at (a folder without
// search permission, say) is not known to be gone.
bool IsMissingFile(const std::string& path);

// `entries` without those whose file is gone.
std::vector<CListEntry> ExistingEntries(std::vector<CListEntry> entries);

// The row numbers of a selection made usable: in row order, each once, none past `rowCount`.
std::vector<std::size_t> NormalizedRows(std::vector<std::size_t> rows, std::size_t rowCount);

// "Select Next": exactly one row selected, the one after it (the first after the last);
// otherwise the first row. Nothing for an empty list.
std::optional<std::size_t> NextSelectedRow(const std::vector<std::size_t>& selected,
                                           std::size_t rowCount);

// What a view needs to hear of every change, synchronously and on the owner thread, so that
// it can keep its own rows, selection and scroll place exact. Each change comes as a "Begin"
// call before the rows change and an "End" call after; only changes of values inside rows
// come as one call afterwards.
class IFileListObserver {
 public:
  virtual ~IFileListObserver() = default;
  // Rows [first, first + count) are inserted.
  virtual void BeginInsertRows(std::size_t first, std::size_t count) = 0;
  virtual void EndInsertRows() = 0;
  // Rows [first, first + count) are removed.
  virtual void BeginRemoveRows(std::size_t first, std::size_t count) = 0;
  virtual void EndRemoveRows() = 0;
  // Row `from` moves to row number `to` (its number once moved); `from != to`.
  virtual void BeginMoveRow(std::size_t from, std::size_t to) = 0;
  virtual void EndMoveRow() = 0;
  // The values of rows [first, first + count) changed; the rows stay where they are.
  virtual void RowsChanged(std::size_t first, std::size_t count) = 0;
  // The rows are put in another order (a sort). `newRowOfOld[i]` is the new number of the row
  // that had number i.
  virtual void BeginReorder() = 0;
  virtual void EndReorder(const std::vector<std::size_t>& newRowOfOld) = 0;
  // Every row goes.
  virtual void BeginReset() = 0;
  virtual void EndReset() = 0;
};

class CFileList {
 public:
  CFileList() = default;
  CFileList(const CFileList&) = delete;
  CFileList& operator=(const CFileList&) = delete;

  // The one observer (a view's model), or none. It must outlive the list or be unset first.
  void SetObserver(IFileListObserver* observer) { observer_ = observer; }

  // ---- reading ----
  std::size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }
  const std::deque<CListEntry>& rows() const { return rows_; }
  // Copies, in row order (the job builders read these).
  std::vector<CListEntry> Entries() const { return {rows_.begin(), rows_.end()}; }
  // Copies of the given rows, in row order; numbers past the end are skipped.
  std::vector<CListEntry> EntriesAt(const std::vector<std::size_t>& rows) const;
  std::optional<CListEntry> Entry(std::size_t row) const;
  ListTotals Totals() const;
  // The totals of the given rows (a view's selection).
  ListTotals TotalsOf(const std::vector<std::size_t>& rows) const;
  std::string StatusText() const { return ListStatusText(Totals()); }
  std::string SelectionStatusText(const std::vector<std::size_t>& selected) const {
    return sundrel::SelectionStatusText(TotalsOf(selected));
  }

  // ---- adding ----
  // Appends rows at the end and returns the row number of the first.
  std::size_t Append(std::vector<CListEntry> entries);

  // ---- order ----
  // Move the first of the `selected` rows one place up or down, or to the top or the bottom.
  // Returns its new row number; nothing when no row is selected.
  std::optional<std::size_t> MoveUp(const std::vector<std::size_t>& selected);
  std::optional<std::size_t> MoveDown(const std::vector<std::size_t>& selected);
  std::optional<std::size_t> MoveToTop(const std::vector<std::size_t>& selected);
  std::optional<std::size_t> MoveToBottom(const std::vector<std::size_t>& selected);

  const CSortKeys& sortKeys() const { return sortKeys_; }
  void SetSortKeys(const CSortKeys& keys) { sortKeys_ = keys; }
  // A header click: the column becomes the first sort key (CSortKeys::Click), then the rows
  // are sorted.
  void ClickColumn(ListColumn column);
  // Sorts the rows by the sort keys; rows that compare equal keep their order.
  void Sort();

  // ---- removal; each returns the number of rows removed ----
  std::size_t RemoveRows(const std::vector<std::size_t>& rows);
  std::size_t RemoveAll();
  // Removes every row whose file (path + name) no longer exists (`missingFiles`), that is
  // unreadable (`unreadable`), or that is a cue track (`cueTracks`).
  std::size_t RemoveEntries(bool missingFiles, bool unreadable, bool cueTracks);
  // "Remove Dead".
  std::size_t RemoveDead() { return RemoveEntries(true, false, false); }
  // "Remove Duplicates": of rows with the same full path (letters A-Z compared without case)
  // the first stays. Two cue tracks are duplicates only with the same track number as well;
  // a cue track never duplicates a file row.
  std::size_t RemoveDuplicates();
  // Removes the rows for which `remove(row, entry)` says yes; it is asked for every row in
  // row order before any row goes.
  std::size_t RemoveIf(const std::function<bool(std::size_t row, const CListEntry&)>& remove);

  // Gives row i the group label labels[i]; rows past the end of `labels` keep theirs.
  void SetGroupLabels(const std::vector<std::string>& labels);

  // After a rename on the disc: every row of the file `oldFullPath` takes the name `newName`.
  void RenameFile(const std::string& oldFullPath, const std::string& newName);

 private:
  void RecountTotals();
  std::optional<std::size_t> MoveFirstSelected(const std::vector<std::size_t>& selected,
                                               std::size_t (*target)(std::size_t from,
                                                                     std::size_t size));

  // A deque: rows appended while files load never move the rows already listed, so the list
  // grows by 100,000 rows without the GUI thread stopping to move them all at once.
  std::deque<CListEntry> rows_;
  // The totals of rows_, kept as rows come and go: the status bar asks after every batch a
  // load adds, and adding up 100,000 rows each time made a long load quadratic.
  ListTotals totals_;
  CSortKeys sortKeys_;
  IFileListObserver* observer_ = nullptr;
};

}  // namespace sundrel
