// The progress list's rows as a Qt table: texts, the state icon, alignment, the alternating
// background and, for the delegate, the bar's colour and position. It reads the runner's
// view state and is told of each changed row.
//
// Threads: the GUI thread (the runner's consumer thread).
#pragma once

#include <QAbstractTableModel>
#include <cstddef>
#include <vector>

#include "app/shell/job_row.h"

namespace sundrel::gui {

class CJobTableModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  enum Role { kBarColourRole = Qt::UserRole + 1, kBarPositionRole };

  explicit CJobTableModel(QObject* parent = nullptr) : QAbstractTableModel(parent) {}

  // The rows shown; null for none. Resets the model.
  void SetRows(const std::vector<JobRow>* rows);
  void RowChanged(std::size_t row);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

 private:
  const std::vector<JobRow>* rows_ = nullptr;
};

}  // namespace sundrel::gui
