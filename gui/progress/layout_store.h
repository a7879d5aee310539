// Window placements and list layouts, kept in "Layout.ini" in the settings folder (never in
// "Config.ini", whose own code keeps its foreign lines and byte order mark).
#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

class QWidget;

namespace sundrel::gui {

inline constexpr const char* kProgressPlacementEntry = "{104A7F6F-FFA3-4293-B808-9578D46FEC55}";
inline constexpr const char* kLogPlacementEntry = "{775E4602-FAF5-43FE-B8A7-A6AE1F313921}";

QString LayoutIniPath();

// Section "Position": the window's geometry (saveGeometry) under `entry`.
void SavePlacement(const QWidget& window, const char* entry);
// Restores a remembered placement; false when none is remembered (the window is unchanged).
bool RestorePlacement(QWidget& window, const char* entry);

// Section "ConvertList", entry "Column": one width per column, in column order.
void SaveColumnWidths(const QList<int>& widths);
QList<int> LoadColumnWidths();

}  // namespace sundrel::gui
