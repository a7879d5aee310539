// The pattern editor's preview: two columns, "Source" and "Destination", one row per row of
// the file list (or the one sample row), refilled as the pattern changes.
#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "app/jobs/pattern_editor.h"

namespace sundrel::gui {

class CPatternPreviewModel : public QAbstractTableModel {
  Q_OBJECT

 public:
  explicit CPatternPreviewModel(QObject* parent = nullptr);

  void SetRows(std::vector<PatternPreviewRow> rows);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;

 private:
  std::vector<PatternPreviewRow> rows_;
};

}  // namespace sundrel::gui
