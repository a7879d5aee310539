/*
 * Each function opens Layout.ini in the settings folder afresh as an INI QSettings, reads or
 * writes one key and drops the object, whose destruction writes pending changes. Placements sit
 * under "Position/" plus the entry as saveGeometry bytes; the progress list's column widths sit
 * under "ConvertList/Column" as a list of numbers.
 */
#include "gui/progress/layout_store.h"

#include <QSettings>
#include <QVariant>
#include <QWidget>

#include "app/jobs/settings_paths.h"
#include "gui/screen/screen_fit.h"

namespace sundrel::gui {

namespace {

QString PositionKey(const char* entry) {
  return QStringLiteral("Position/") + QString::fromLatin1(entry);
}

}  // namespace

QString LayoutIniPath() {
  return QString::fromStdString((SettingsFolder() / "Layout.ini").string());
}

void SavePlacement(const QWidget& window, const char* entry) {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);
  settings.setValue(PositionKey(entry), window.saveGeometry());
}

bool RestorePlacement(QWidget& window, const char* entry) {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);
  const QByteArray geometry = settings.value(PositionKey(entry)).toByteArray();
  // A missing key and geometry that restoreGeometry rejects both report false.
  if (geometry.isEmpty() || !window.restoreGeometry(geometry))
    return false;
  // Remembered on another display, perhaps a larger one: the window still fits this one.
  FitToScreen(window);
  return true;
}

void SaveColumnWidths(const QList<int>& widths) {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);
  QVariantList list;
  for (const int width : widths)
    list.push_back(width);
  settings.setValue(QStringLiteral("ConvertList/Column"), list);
}

QList<int> LoadColumnWidths() {
  QSettings settings(LayoutIniPath(), QSettings::IniFormat);
  QList<int> widths;
  for (const QVariant& value : settings.value(QStringLiteral("ConvertList/Column")).toList()) {
    bool ok = false;
    const int width = value.toInt(&ok);
    // An unreadable or non-positive width becomes 0 rather than being dropped, so later columns
    // keep their positions in the list.
    widths.push_back(ok && width > 0 ? width : 0);
  }
  return widths;
}

}  // namespace sundrel::gui
