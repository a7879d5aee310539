// Draws the "Progress" cell as a bar in the row state's colour with its value as text
// ("%5.2f%%"), one pixel in from the cell's top and bottom and four short of its right edge.
// One delegate paints every row: no widget per row.
#pragma once

#include <QStyledItemDelegate>

namespace sundrel::gui {

class CProgressBarDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
};

// The bar's text for a position of 0 to 10000.
QString BarText(int position);

}  // namespace sundrel::gui
