/*
 * Exposes a vector of JobRow held elsewhere as a table by keeping only a pointer to it, so the
 * vector must stay alive while set and the rows are read fresh on every call. The owner calls
 * RowChanged after updating a row so views repaint that whole row. Alignment and headers come from
 * JobColumnAt, and two custom roles give a bar delegate its colour and position.
 */
#include "gui/progress/job_table_model.h"

#include <QBrush>
#include <QColor>

#include "gui/progress/state_icons.h"

namespace sundrel::gui {

void CJobTableModel::SetRows(const std::vector<JobRow>* rows) {
  beginResetModel();
  rows_ = rows;
  endResetModel();
}

void CJobTableModel::RowChanged(std::size_t row) {
  // A row index out of range or an empty model is ignored, so no change is signalled for a row the
  // views do not have.
  if (rows_ == nullptr || row >= rows_->size())
    return;
  const int r = static_cast<int>(row);
  // Marks every column of the row, from 0 to kJobColumnCount - 1, as changed.
  emit dataChanged(index(r, 0), index(r, kJobColumnCount - 1));
}

int CJobTableModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() || rows_ == nullptr ? 0 : static_cast<int>(rows_->size());
}

int CJobTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : kJobColumnCount;
}

QVariant CJobTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || rows_ == nullptr ||
      static_cast<std::size_t>(index.row()) >= rows_->size())
    return {};
  const JobRow& row = (*rows_)[static_cast<std::size_t>(index.row())];
  const int column = index.column();
  switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
      // The tooltip repeats the cell text, so a cut-off text can still be read in full.
      return QString::fromStdString(row.Text(column));
    case Qt::DecorationRole:
      // Only the status column carries the state icon.
      return column == kColumnStatus ? QVariant(RowStateIcon(row.icon)) : QVariant();
    case Qt::TextAlignmentRole: {
      switch (JobColumnAt(column).align) {
        case JobColumnInfo::kCentre:
          return int(Qt::AlignCenter);
        case JobColumnInfo::kRight:
          return int(Qt::AlignRight | Qt::AlignVCenter);
        default:
          return int(Qt::AlignLeft | Qt::AlignVCenter);
      }
    }
    case Qt::BackgroundRole: {
      // Even rows (0, 2, 4) are white and odd rows take kOddRowBackground; the foreground is fixed
      // black so text reads on both whatever the palette.
      if (index.row() % 2 == 0)
        return QBrush(Qt::white);
      return QBrush(QColor(kOddRowBackground.r, kOddRowBackground.g, kOddRowBackground.b));
    }
    case Qt::ForegroundRole:
      return QBrush(Qt::black);
    case kBarColourRole:
      return QColor(row.barColour.r, row.barColour.g, row.barColour.b);
    case kBarPositionRole:
      return row.barPosition;
    default:
      return {};
  }
}

QVariant CJobTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= kJobColumnCount)
    return {};
  if (role == Qt::DisplayRole)
    return QString::fromUtf8(JobColumnAt(section).header);
  return {};
}

}  // namespace sundrel::gui
