// Draws a path cell so that the file's name stays whole: when the path does not fit, the
// folders are shortened in their middle ("/home/…/Recordings/concert.mp3"), and only a name
// too long for the cell on its own is cut at its end. The whole path is the cell's tool tip.
#pragma once

#include <QFontMetrics>
#include <QString>
#include <QStyledItemDelegate>

namespace sundrel::gui {

class CPathDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  using QStyledItemDelegate::QStyledItemDelegate;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};

// `path` shortened to `width` pixels of `metrics` as described above.
QString ElidePath(const QString& path, const QFontMetrics& metrics, int width);

}  // namespace sundrel::gui
