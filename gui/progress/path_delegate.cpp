#include "gui/progress/path_delegate.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <algorithm>

namespace sundrel::gui {

QString ElidePath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width)
    return path;
  const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
  if (slash < 0)
    return metrics.elidedText(path, Qt::ElideRight, width);
  const QString folder = path.left(slash + 1);
  const QString name = path.mid(slash + 1);
  const int nameWidth = metrics.horizontalAdvance(name);
  const int folderRoom = width - nameWidth;
  // Room for at least an ellipsis and the slash in front of the name.
  if (folderRoom < metrics.horizontalAdvance(QStringLiteral("\u2026/")))
    return metrics.elidedText(name, Qt::ElideRight, width);
  return metrics.elidedText(folder, Qt::ElideMiddle, folderRoom) + name;
}

void CPathDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  const QStyle* style = option->widget ? option->widget->style() : nullptr;
  // The text's room inside the cell: the style's margins on both sides, and the icon.
  int room = option->rect.width();
  if (style)
    room -= 2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1);
  if (option->features & QStyleOptionViewItem::HasDecoration)
    room -= option->decorationSize.width() + 4;
  option->text = ElidePath(option->text, option->fontMetrics, std::max(room, 0));
  option->textElideMode = Qt::ElideNone;
}

}  // namespace sundrel::gui
