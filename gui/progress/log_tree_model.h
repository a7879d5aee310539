// The job's log as a Qt tree: one root per task ("Task %d") with the level icon of its
// latest line, the task's lines below it with their own level icons. It reads a CLogModel
// and is told of each line filed.
//
// Threads: the GUI thread.
#pragma once

#include <QAbstractItemModel>
#include <cstddef>

#include "app/shell/log_model.h"

namespace sundrel::gui {

class CLogTreeModel : public QAbstractItemModel {
  Q_OBJECT

 public:
  explicit CLogTreeModel(QObject* parent = nullptr) : QAbstractItemModel(parent) {}

  // The log shown; null for none. Resets the model (after CLogModel::Reset, too).
  void SetLog(const CLogModel* log);
  // Line `lineIndex` of task `row` has just been appended.
  void LineAdded(std::size_t row, std::size_t lineIndex);

  QModelIndex RootIndex(std::size_t row) const;
  QModelIndex LineIndex(std::size_t row, std::size_t lineIndex) const;

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;

 private:
  const CLogModel* log_ = nullptr;
  // Lines already announced per root: rows only appear through LineAdded.
  std::vector<std::size_t> shownLines_;
};

}  // namespace sundrel::gui
