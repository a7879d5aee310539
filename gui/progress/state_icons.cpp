/*
 * Draws the progress list's state icons and the log's level icons at run time as 16 by 16
 * transparent pixmaps, each a coloured disc with a white mark on top. Each public function builds
 * its table on its first call, through a function-local static, and returns a reference into that
 * table. The icons therefore live until the program exits, and callers may keep the returned
 * reference. An enumerator past a table's end falls back to a fixed entry.
 */
#include "gui/progress/state_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <array>

namespace sundrel::gui {

namespace {

enum class Shape { kDot, kPlay, kCheck, kCross, kPause, kBang, kInfo };

// The disc leaves a one-pixel transparent rim. The white pen is two pixels wide with round caps,
// so a drawPoint mark shows as a small round dot rather than a single pixel.
QIcon Draw(Shape shape, QColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(colour);
  painter.drawEllipse(QRectF(1, 1, 14, 14));
  QPen mark(Qt::white, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
  painter.setPen(mark);
  painter.setBrush(Qt::white);
  switch (shape) {
    case Shape::kDot:
      painter.drawEllipse(QRectF(6.5, 6.5, 3, 3));
      break;
    case Shape::kPlay: {
      // With the pen off, the triangle is only filled and is not stroked, so its corners stay
      // sharp and it keeps the size of its path.
      painter.setPen(Qt::NoPen);
      QPainterPath path;
      path.moveTo(6, 4.5);
      path.lineTo(11.5, 8);
      path.lineTo(6, 11.5);
      path.closeSubpath();
      painter.drawPath(path);
      break;
    }
    case Shape::kCheck:
      painter.drawPolyline(QPolygonF({QPointF(4.5, 8), QPointF(7, 10.5), QPointF(11.5, 5.5)}));
      break;
    case Shape::kCross:
      painter.drawLine(QPointF(5, 5), QPointF(11, 11));
      painter.drawLine(QPointF(11, 5), QPointF(5, 11));
      break;
    case Shape::kPause:
      painter.drawLine(QPointF(6, 5), QPointF(6, 11));
      painter.drawLine(QPointF(10, 5), QPointF(10, 11));
      break;
    case Shape::kBang:
      painter.drawLine(QPointF(8, 4), QPointF(8, 9));
      painter.drawPoint(QPointF(8, 12));
      break;
    case Shape::kInfo:
      painter.drawPoint(QPointF(8, 4.5));
      painter.drawLine(QPointF(8, 7.5), QPointF(8, 12));
      break;
  }
  return QIcon(pixmap);
}

}  // namespace

const QIcon& RowStateIcon(RowIcon icon) {
  // The index is the enumerator's numeric value, so the order of the entries is what ties each
  // RowIcon to its look. A value of 5 or more gets entry 0, the grey dot.
  static const std::array<QIcon, 5> icons = {
      Draw(Shape::kDot, QColor(140, 140, 160)), Draw(Shape::kPlay, QColor(106, 106, 255)),
      Draw(Shape::kCheck, QColor(0, 166, 0)),   Draw(Shape::kCross, QColor(240, 60, 60)),
      Draw(Shape::kPause, QColor(230, 170, 0)),
  };
  const auto index = static_cast<std::size_t>(icon);
  return icons[index < icons.size() ? index : 0];
}

const QIcon& LogLevelIcon(LogLevel level) {
  // Indexed by the LogLevel's numeric value: 0 is the blue info mark, 1 the amber bang and 2 the
  // red cross.
  static const std::array<QIcon, 3> icons = {
      Draw(Shape::kInfo, QColor(40, 120, 220)),
      Draw(Shape::kBang, QColor(230, 170, 0)),
      Draw(Shape::kCross, QColor(220, 50, 50)),
  };
  const auto index = static_cast<std::size_t>(level);
  return icons[index < icons.size() ? index : 2];
}

}  // namespace sundrel::gui
