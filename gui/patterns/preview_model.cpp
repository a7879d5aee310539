/*
 * Table model over its own vector of preview rows; SetRows swaps the whole vector inside a model
 * reset so attached views fetch everything again. Column 0 shows a row's source and column 1 its
 * destination, and only the display role is answered.
 */
#include "gui/patterns/preview_model.h"

namespace sundrel::gui {

CPatternPreviewModel::CPatternPreviewModel(QObject* parent) : QAbstractTableModel(parent) {}

void CPatternPreviewModel::SetRows(std::vector<PatternPreviewRow> rows) {
  beginResetModel();
  rows_ = std::move(rows);
  endResetModel();
}

int CPatternPreviewModel::rowCount(const QModelIndex& parent) const {
  // Flat table: any valid parent means a cell, which has no children.
  return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int CPatternPreviewModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : 2;
}

QVariant CPatternPreviewModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || role != Qt::DisplayRole)
    return {};
  const PatternPreviewRow& row = rows_[static_cast<std::size_t>(index.row())];
  // Any column other than 0 shows the destination.
  return QString::fromStdString(index.column() == 0 ? row.source : row.destination);
}

QVariant CPatternPreviewModel::headerData(int section, Qt::Orientation orientation,
                                          int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
    return {};
  return section == 0 ? QStringLiteral("Source") : QStringLiteral("Destination");
}

}  // namespace sundrel::gui
