#include "gui/panels/settings_panel.h"

#include <QAbstractSpinBox>
#include <QKeyEvent>
#include <QShowEvent>
#include <algorithm>
#include <vector>

namespace sundrel::gui {

CSettingsPanel::CSettingsPanel(CSettings& settings, QWidget* parent)
    : QWidget(parent), settings_(settings) {}

void CSettingsPanel::Load() {
  Show([this] { LoadControls(); });
}

void CSettingsPanel::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      event->accept();
      return;
    default:
      QWidget::keyPressEvent(event);
  }
}

void CSettingsPanel::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!tabOrderSet_) {
    tabOrderSet_ = true;
    OrderTabsByLayout(*this);
  }
}

void OrderTabsByLayout(QWidget& panel) {
  // The controls are made in the order their settings were added, not in the order they are
  // laid out: Tab follows the lines from top to bottom, each from left to right.
  struct Stop {
    QWidget* widget;
    QRect place;
  };
  std::vector<Stop> stops;
  for (QWidget* child : panel.findChildren<QWidget*>()) {
    if (!(child->focusPolicy() & Qt::TabFocus) || !child->isVisibleTo(&panel))
      continue;
    // A spin box's line edit is its own focus proxy's business.
    if (qobject_cast<QAbstractSpinBox*>(child->parentWidget()))
      continue;
    stops.push_back({child, QRect(child->mapTo(&panel, QPoint(0, 0)), child->size())});
  }
  // Controls of one line share a line when their vertical middles are within half a control.
  std::stable_sort(stops.begin(), stops.end(), [](const Stop& a, const Stop& b) {
    const int tolerance = std::min(a.place.height(), b.place.height()) / 2;
    if (std::abs(a.place.center().y() - b.place.center().y()) > tolerance)
      return a.place.center().y() < b.place.center().y();
    return a.place.left() < b.place.left();
  });
  for (std::size_t i = 1; i < stops.size(); ++i)
    QWidget::setTabOrder(stops[i - 1].widget, stops[i].widget);
}

}  // namespace sundrel::gui
