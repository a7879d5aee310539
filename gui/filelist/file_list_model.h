// The file list as a Qt item model. It forwards the list's own change notifications one for
// one, so views keep their selection, current row and scroll place through loads, sorts,
// moves and removals. Grouped, the top level holds one header row per group with the group's
// rows under it; the grouping then changes with every change of rows, so the model is reset.
//
// Threads: the GUI thread only (it is the list's observer).
#pragma once

#include <QAbstractItemModel>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/grouping.h"

namespace sundrel::gui {

class CFileListModel : public QAbstractItemModel, private IFileListObserver {
  Q_OBJECT

 public:
  // `list` outlives the model; the model becomes its observer until it is destroyed.
  explicit CFileListModel(CFileList& list, QObject* parent = nullptr);
  ~CFileListModel() override;

  CFileList& list() { return list_; }

  // Grouped view from `groups` (the grouping's groups, rows in list numbering); nothing turns
  // it off. The source is asked again after every change of rows.
  void SetGroupSource(std::function<std::vector<ListGroup>()> groups);
  void ClearGroupSource();
  bool grouped() const { return static_cast<bool>(groupSource_); }

  // The list row an index stands for; nothing for a group header row.
  std::optional<std::size_t> ListRow(const QModelIndex& index) const;
  // The index of list row `row` (column `column`).
  QModelIndex IndexOfListRow(std::size_t row, int column = 0) const;
  bool IsGroupHeader(const QModelIndex& index) const;

  // The in-place rename ends here: returns false (the old name stays) when the file could not
  // be renamed. Set by the owner, which shows the failure.
  std::function<bool(std::size_t row, const std::string& newName)> renameFile;

  // QAbstractItemModel
  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  QStringList mimeTypes() const override;
  QMimeData* mimeData(const QModelIndexList& indexes) const override;
  Qt::DropActions supportedDropActions() const override;
  Qt::DropActions supportedDragActions() const override;
  bool canDropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                       const QModelIndex& parent) const override;
  bool dropMimeData(const QMimeData* data, Qt::DropAction action, int row, int column,
                    const QModelIndex& parent) override;

 signals:
  // Files or folders dropped on the list, to be loaded as a paste loads them.
  void PathsDropped(const QStringList& paths);

 private:
  // IFileListObserver
  void BeginInsertRows(std::size_t first, std::size_t count) override;
  void EndInsertRows() override;
  void BeginRemoveRows(std::size_t first, std::size_t count) override;
  void EndRemoveRows() override;
  void BeginMoveRow(std::size_t from, std::size_t to) override;
  void EndMoveRow() override;
  void RowsChanged(std::size_t first, std::size_t count) override;
  void BeginReorder() override;
  void EndReorder(const std::vector<std::size_t>& newRowOfOld) override;
  void BeginReset() override;
  void EndReset() override;

  // Grouped: every change of rows resets the model and rebuilds the groups.
  void BeginGroupedChange();
  void EndGroupedChange();
  QVariant GroupData(int group, int column, int role) const;

  CFileList& list_;
  std::function<std::vector<ListGroup>()> groupSource_;
  std::vector<ListGroup> groups_;
  int groupedChangeDepth_ = 0;
};

}  // namespace sundrel::gui
