// The grouping's view of the file list: the rows the grouping reads and labels are the
// list's own rows.
#pragma once

#include "app/jobs/file_list.h"
#include "app/jobs/grouping.h"

namespace sundrel {

class CFileListGrouping : public IGroupingList {
 public:
  explicit CFileListGrouping(CFileList& list) : list_(list) {}
  std::vector<CListEntry> Entries() const override { return list_.Entries(); }
  void SetGroupLabels(const std::vector<std::string>& labels) override {
    list_.SetGroupLabels(labels);
  }
  std::size_t RemoveEntries(bool missing, bool unreadable, bool cueTracks) override {
    return list_.RemoveEntries(missing, unreadable, cueTracks);
  }
  CSortKeys sortKeys() const override { return list_.sortKeys(); }
  void SetSortKeys(const CSortKeys& keys) override { list_.SetSortKeys(keys); }
  void Sort() override { list_.Sort(); }

 private:
  CFileList& list_;
};

}  // namespace sundrel
