/*
 * Reads and writes the main window's layout in an INI file through QSettings. LoadWindowLayout
 * starts from DefaultWindowLayout, which has one entry per ListColumns() item. It replaces an
 * entry only when the stored text parses and passes its range checks, so a damaged key leaves just
 * that entry at its default. SaveWindowLayout writes the same five keys back as lists of integer
 * texts, with Texts undoing Numbers. It reports failure from the status QSettings gives after
 * sync.
 */
#include "gui/window/window_layout.h"

#include <QSettings>
#include <QStringList>
#include <optional>

#include "app/jobs/grouping.h"
#include "app/jobs/list_columns.h"

namespace sundrel::gui {

namespace {

constexpr const char* kColumnKey = "FileList/Column";
constexpr const char* kSortKey = "FileList/SortEx";
constexpr const char* kTreeKey = "FileList/ShowLeftTree";
constexpr const char* kGroupKey = "FileList/GroupColumn";
constexpr const char* kPositionKey = "Position/{08498238-9FCE-4F3C-861C-BE77C5E25FD5}";

// A list of whole numbers, or nothing when any item is not one.
std::optional<std::vector<int>> Numbers(const QVariant& value) {
  std::vector<int> numbers;
  for (const QString& item : value.toStringList()) {
    bool ok = false;
    // Items are trimmed, so " 120" parses. An empty or non-numeric item rejects the whole list,
    // while a missing key gives an empty list rather than nothing.
    const int n = item.trimmed().toInt(&ok);
    if (!ok)
      return std::nullopt;
    numbers.push_back(n);
  }
  return numbers;
}

QStringList Texts(const std::vector<int>& numbers) {
  QStringList texts;
  for (int n : numbers)
    texts.push_back(QString::number(n));
  return texts;
}

}  // namespace

WindowLayout DefaultWindowLayout() {
  WindowLayout layout;
  // A column whose default width is zero starts hidden at width zero.
  for (const ListColumnInfo& info : ListColumns())
    layout.columns.push_back({info.defaultWidth > 0, info.defaultWidth});
  return layout;
}

WindowLayout LoadWindowLayout(const QString& path) {
  WindowLayout layout = DefaultWindowLayout();
  QSettings ini(path, QSettings::IniFormat);
  if (ini.status() != QSettings::NoError)
    return layout;

  // Pairs of visible flag and width, one per column; anything else keeps the defaults.
  if (const auto columns = Numbers(ini.value(kColumnKey));
      columns && columns->size() == 2 * layout.columns.size()) {
    for (std::size_t i = 0; i < layout.columns.size(); ++i) {
      // Item 2i is the visible flag and item 2i+1 the width. A width outside 1..4999, or a column
      // with no default width, keeps that column's default. For two columns, "1,120,0,80" shows
      // column 0 at 120 and hides column 1 at 80.
      const int width = (*columns)[2 * i + 1];
      if (width > 0 && width < 5000 && ListColumns()[i].defaultWidth > 0)
        layout.columns[i] = {(*columns)[2 * i] != 0, width};
    }
  }
  // Pairs of column and direction (1 ascending), first key first.
  if (const auto sort = Numbers(ini.value(kSortKey)); sort && sort->size() % 2 == 0) {
    std::vector<SortKey> keys;
    bool valid = true;
    for (std::size_t i = 0; i < sort->size(); i += 2) {
      const int column = (*sort)[i];
      // One column index out of range discards the whole sort list. So "3,1,0,0" gives column 3
      // ascending then column 0 descending, while an empty list also keeps the default keys.
      if (column < 0 || column >= kListColumnCount) {
        valid = false;
        break;
      }
      keys.push_back({static_cast<ListColumn>(column), (*sort)[i + 1] != 0});
    }
    if (valid && !keys.empty())
      layout.sortKeys = CSortKeys(keys);
  }
  if (const QVariant tree = ini.value(kTreeKey); tree.isValid()) {
    bool ok = false;
    const int shown = tree.toString().toInt(&ok);
    if (ok)
      layout.showTree = shown != 0;
  }
  if (const QVariant group = ini.value(kGroupKey); group.isValid()) {
    bool ok = false;
    const int column = group.toString().toInt(&ok);
    if (ok && column >= 0 && column < kListColumnCount)
      layout.groupColumn = column;
  }
  layout.geometry = ini.value(kPositionKey).toByteArray();
  return layout;
}

bool SaveWindowLayout(const QString& path, const WindowLayout& layout) {
  QSettings ini(path, QSettings::IniFormat);
  std::vector<int> columns;
  for (const ColumnLayout& column : layout.columns) {
    columns.push_back(column.visible ? 1 : 0);
    columns.push_back(column.width);
  }
  ini.setValue(kColumnKey, Texts(columns));
  std::vector<int> sort;
  for (const SortKey& key : layout.sortKeys.keys()) {
    sort.push_back(static_cast<int>(key.column));
    sort.push_back(key.ascending ? 1 : 0);
  }
  ini.setValue(kSortKey, Texts(sort));
  ini.setValue(kTreeKey, layout.showTree ? 1 : 0);
  ini.setValue(kGroupKey, layout.groupColumn);
  ini.setValue(kPositionKey, layout.geometry);
  // Flushing before reading the status lets a failed write show up in the return value.
  ini.sync();
  return ini.status() == QSettings::NoError;
}

}  // namespace sundrel::gui
