#include "gui/screen/screen_fit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QScreen>
#include <QStyle>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace sundrel::gui {

namespace {

// Refits its window whenever the window is shown.
class CScreenFitter : public QObject {
 public:
  explicit CScreenFitter(QWidget& window) : QObject(&window), window_(window) {}

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == &window_ && event->type() == QEvent::Show)
      FitToScreen(window_);
    return false;
  }

 private:
  QWidget& window_;
};

}  // namespace

QRect AvailableArea(const QWidget& window) {
  const QScreen* screen = window.screen();
  if (!screen)
    screen = QGuiApplication::primaryScreen();
  return screen ? screen->availableGeometry() : QRect();
}

QMargins FrameMargins(const QWidget& window) {
  if (const QWindow* handle = window.windowHandle()) {
    const QMargins margins = handle->frameMargins();
    if (!margins.isNull())
      return margins;
  }
  // Not shown yet, or a window system that tells nothing before the window maps.
  const QStyle* style = window.style();
  const int border = std::max(1, style->pixelMetric(QStyle::PM_DefaultFrameWidth));
  const int title = style->pixelMetric(QStyle::PM_TitleBarHeight) + border;
  return {border, title, border, border};
}

void FitToScreen(QWidget& window) {
  if (!window.isWindow() || window.isMaximized() || window.isFullScreen())
    return;
  const QRect area = AvailableArea(window);
  if (area.isEmpty())
    return;
  const QMargins frame = FrameMargins(window);
  const QSize room = area.marginsRemoved(frame).size();
  const QSize size = window.size().boundedTo(room).expandedTo(window.minimumSize());
  if (size != window.size())
    window.resize(size);

  // The frame's top left corner, kept where the whole frame lies on the area; where the
  // window cannot shrink enough, its title bar stays on the area.
  const QSize outer = size.grownBy(frame);
  QPoint corner = window.frameGeometry().topLeft();
  corner.setX(
      std::clamp(corner.x(), area.left(), std::max(area.left(), area.right() + 1 - outer.width())));
  corner.setY(
      std::clamp(corner.y(), area.top(), std::max(area.top(), area.bottom() + 1 - outer.height())));
  // A window nobody placed is placed as it shows, by the window system or (a dialog) over its
  // parent within the screen, at the size fitted here: moving it would pin it to the corner.
  if (window.testAttribute(Qt::WA_Moved) && corner != window.frameGeometry().topLeft())
    window.move(corner);
}

void KeepOnScreen(QWidget& window) {
  window.installEventFilter(new CScreenFitter(window));
  FitToScreen(window);
}

}  // namespace sundrel::gui
