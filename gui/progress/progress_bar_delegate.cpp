/*
 * Paints the progress column by hand from the model's roles: the row's background, a framed white
 * bar, the filled part in the row's colour, the percentage centred on top, and a translucent
 * highlight when the row is selected.
 */
#include "gui/progress/progress_bar_delegate.h"

#include <QPainter>
#include <algorithm>

#include "app/shell/job_row.h"
#include "gui/progress/job_table_model.h"

namespace sundrel::gui {

QString BarText(int position) {
  // Positions are hundredths of a percent: 4250 gives "42.50%", 500 gives " 5.00%" (padded to five
  // characters), and 10000 gives "100.00%".
  return QString::asprintf("%5.2f%%", position / 100.0);
}

void CProgressBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
  painter->save();
  painter->fillRect(option.rect, index.data(Qt::BackgroundRole).value<QBrush>());
  const QRect bar = option.rect.adjusted(0, 1, -4, -1);
  // The clamp keeps an out-of-range role value from overfilling the bar or showing a negative
  // figure.
  const int position =
      std::clamp(index.data(CJobTableModel::kBarPositionRole).toInt(), 0, kRowBarMax);
  const QColor colour = index.data(CJobTableModel::kBarColourRole).value<QColor>();
  painter->setPen(QColor(180, 180, 190));
  painter->setBrush(Qt::white);
  painter->drawRect(bar.adjusted(0, 0, -1, -1));
  // The 64-bit product avoids int overflow. Example: a 200-pixel bar has 198 pixels inside the
  // frame, and position 5000 fills 99 of them.
  const int filled = static_cast<int>(static_cast<qint64>(bar.width() - 2) * position / kRowBarMax);
  if (filled > 0)
    painter->fillRect(QRect(bar.left() + 1, bar.top() + 1, filled, bar.height() - 2), colour);
  painter->setPen(Qt::black);
  painter->drawText(bar, Qt::AlignCenter, BarText(position));
  // The selection tint is painted last, over everything, so the bar keeps its colours beneath it.
  if (option.state & QStyle::State_Selected) {
    QColor tint = option.palette.highlight().color();
    tint.setAlpha(50);
    painter->fillRect(option.rect, tint);
  }
  painter->restore();
}

}  // namespace sundrel::gui
