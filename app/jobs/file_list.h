// The file list: the rows in order, their selection, the sort keys, the totals and the two
// status texts, and the commands that change rows. The loader appends rows from its thread;
// everything else runs on the user-interface thread. Every member takes the list's lock for
// the time of one call, so readers always see whole rows; no call waits on file reading
// except the commands that test files themselves (Remove Dead, Delete Files, Rename).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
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

class CFileList {
 public:
  CFileList() = default;
  CFileList(const CFileList&) = delete;
  CFileList& operator=(const CFileList&) = delete;

  // ---- reading ----
  std::size_t size() const;
  bool empty() const { return size() == 0; }
  // Copies, in row order (the job builders read these).
  std::vector<CListEntry> Entries() const;
  std::vector<CListEntry> SelectedEntries() const;
  std::optional<CListEntry> Entry(std::size_t row) const;
  bool IsSelected(std::size_t row) const;
  std::vector<std::size_t> SelectedRows() const;
  ListTotals Totals() const;
  ListTotals SelectionTotals() const;
  std::string StatusText() const { return ListStatusText(Totals()); }
  std::string SelectionStatusText() const {
    return sundrel::SelectionStatusText(SelectionTotals());
  }
  // Grows by one with every change of rows, selection or order: a view compares it to know
  // whether to redraw.
  std::uint64_t revision() const;

  // ---- adding ----
  // Appends rows at the end, unselected, and returns the row number of the first. When
  // `stillWanted` is given it is asked under the list's lock and the rows are dropped when it
  // says no (the loader's test that its load has not been replaced meanwhile).
  std::optional<std::size_t> Append(std::vector<CListEntry> entries,
                                    const std::function<bool()>& stillWanted = {});

  // ---- selection ----
  void Select(std::size_t row, bool selected);
  void SelectAll();
  void SelectNone();
  void ReverseSelection();
  // Exactly one row selected: the next one (the first after the last) becomes the only
  // selected row. Otherwise the first row becomes the only selected row. Returns the row
  // now selected, to be scrolled into view; nothing for an empty list.
  std::optional<std::size_t> SelectNext();

  // ---- order ----
  // Move the first selected row one place up or down, or to the top or the bottom. Returns
  // its new row number; nothing when no row is selected.
  std::optional<std::size_t> MoveUp();
  std::optional<std::size_t> MoveDown();
  std::optional<std::size_t> MoveToTop();
  std::optional<std::size_t> MoveToBottom();

  CSortKeys sortKeys() const;
  void SetSortKeys(const CSortKeys& keys);
  // A header click: the column becomes the first sort key (CSortKeys::Click), then the rows
  // are sorted.
  void ClickColumn(ListColumn column);
  // Sorts the rows by the sort keys; rows that compare equal keep their order.
  void Sort();

  // ---- removal; each returns the number of rows removed ----
  std::size_t RemoveSelected();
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
  // Removes the rows for which `remove(entry, selected)` says yes, in row order.
  std::size_t RemoveIf(const std::function<bool(const CListEntry&, bool selected)>& remove);

  // Gives row i the group label labels[i]; rows past the end of `labels` keep theirs.
  void SetGroupLabels(const std::vector<std::string>& labels);

  // After a rename on the disc: every row of the file `oldFullPath` takes the name `newName`.
  void RenameFile(const std::string& oldFullPath, const std::string& newName);

 private:
  struct Row {
    CListEntry entry;
    bool selected = false;
  };

  std::optional<std::size_t> FirstSelected() const;  // lock held
  std::optional<std::size_t> MoveFirstSelected(std::size_t (*target)(std::size_t from,
                                                                     std::size_t size));
  ListTotals TotalsOf(bool selectedOnly) const;
  void SortLocked();
  void Changed() { ++revision_; }

  mutable std::mutex mutex_;
  std::vector<Row> rows_;
  CSortKeys sortKeys_;
  std::uint64_t revision_ = 0;
};

}  // namespace sundrel
