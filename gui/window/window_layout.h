// What the main window remembers between runs, in "Layout.ini" beside "Config.ini": the
// list's columns, its sort keys, whether the folder tree shows, the grouping column and the
// window's geometry. A missing or damaged file, or a damaged entry, gives that entry's
// default.
#pragma once

#include <QByteArray>
#include <QString>
#include <vector>

#include "app/jobs/list_sort.h"

namespace sundrel::gui {

inline constexpr const char* kLayoutFileName = "Layout.ini";

struct ColumnLayout {
  bool visible = true;
  int width = 0;
};

struct WindowLayout {
  std::vector<ColumnLayout> columns;  // one per list column: the defaults of the list
  CSortKeys sortKeys;                 // Name ascending
  bool showTree = true;
  int groupColumn = 255;  // not grouped
  QByteArray geometry;    // empty: open maximized
};

WindowLayout DefaultWindowLayout();
WindowLayout LoadWindowLayout(const QString& path);
// False when the file could not be written.
bool SaveWindowLayout(const QString& path, const WindowLayout& layout);

}  // namespace sundrel::gui
