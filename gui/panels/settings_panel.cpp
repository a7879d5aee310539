#include "gui/panels/settings_panel.h"

#include <QKeyEvent>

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

}  // namespace sundrel::gui
