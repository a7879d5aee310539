#include "gui/main/screenshot.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>
#include <QTreeView>
#include <memory>

#include "gui/window/main_window.h"

namespace sundrel::gui {

namespace {

bool Save(QWidget& widget, const QString& path) {
  QApplication::processEvents();
  const QPixmap picture = widget.grab();
  return !picture.isNull() && picture.save(path, "PNG");
}

void Take(CMainWindow& window, const QString& folder) {
  QDir().mkpath(folder);
  bool ok = window.isVisible() && Save(window, folder + "/main-window.png");
  if (auto* tabs = qobject_cast<QTabWidget*>(window.settingsPanels())) {
    for (int i = 0; i < tabs->count(); ++i) {
      tabs->setCurrentIndex(i);
      ok = Save(window, QStringLiteral("%1/main-window-tab-%2.png").arg(folder).arg(i + 1)) && ok;
    }
  }
  // The list grouped by artist, as a user groups an album collection.
  if (QAction* byArtist = window.groupingAction(GroupingCommandId::kGroupByArtist)) {
    byArtist->trigger();
    window.listView()->expandAll();
    ok = Save(window, folder + "/main-window-grouped.png") && ok;
  }
  window.close();
  QApplication::exit(ok ? 0 : 1);
}

}  // namespace

void ArrangeScreenshots(CMainWindow& window, const QString& folder) {
  if (folder.isEmpty())
    return;
  auto done = std::make_shared<bool>(false);
  const auto take = [&window, folder, done] {
    if (*done)
      return;
    *done = true;
    // Let the window lay out and paint its rows first.
    QTimer::singleShot(300, &window, [&window, folder] { Take(window, folder); });
  };
  QObject::connect(&window, &CMainWindow::LoadFinished, &window, take);
  // Without a load, or with one that never ends, the picture is taken anyway.
  QTimer::singleShot(window.loading() ? 30000 : 1500, &window, take);
}

}  // namespace sundrel::gui
