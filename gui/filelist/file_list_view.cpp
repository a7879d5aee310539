/*
 * Draws a changing tip in the viewport while the list is empty. paintEvent lets QTreeView paint
 * first and then, only when the model has no rows, writes the tip chosen by the time elapsed since
 * construction. A timer repaints every six seconds while the list is empty, so the tip changes
 * without any input from the user.
 */
#include "gui/filelist/file_list_view.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <array>

namespace sundrel::gui {

const char* EmptyListTip(qint64 elapsedMs) {
  static constexpr std::array<const char*, 10> kTips{
      "Drag & Drop files and folders from your file manager",
      "Load your files by clicking the \"Add Files\" toolbar button",
      "Load your files by clicking the \"Add Folder\" toolbar button",
      "Load your files by clicking the \"Add SubFolders\" toolbar button",
      "When you select one folder of the left folder tree, press the CTRL key at the same time, "
      "the soft will search and add all audio files in the subfolders",
      "When you select one folder of the left folder tree, press the SHIFT key at the same time, "
      "the soft will NOT clear the existing file list",
      "You can drag & drop files in the list to the file manager to copy these files",
      "Right click items in the file list, then click the floating popup menu to perform various "
      "file operations",
      "Click the column header to sort the file list",
      "Right click the column header and click the floating popup menu to show/hide columns",
  };
  // Each tip lasts six seconds and the ten tips repeat. At 65,000 ms, 65000 / 6000 = 10, and 10 %
  // 10 = 0 brings back the first tip. A negative time shows the first tip.
  const qint64 index = elapsedMs < 0 ? 0 : (elapsedMs / 6000) % 10;
  return kTips[static_cast<std::size_t>(index)];
}

CFileListView::CFileListView(QWidget* parent) : QTreeView(parent) {
  clock_.start();
  auto* tipTimer = new QTimer(this);
  connect(tipTimer, &QTimer::timeout, this, [this] {
    // A repaint is asked for only while the list is empty; with rows, the timer fires but does
    // nothing.
    if (model() && model()->rowCount() == 0)
      viewport()->update();
  });
  tipTimer->start(6000);
}

void CFileListView::paintEvent(QPaintEvent* event) {
  QTreeView::paintEvent(event);
  if (!model() || model()->rowCount() != 0)
    return;
  QPainter painter(viewport());
  QFont font(QStringLiteral("Trebuchet MS"));
  font.setPointSizeF(15.6);
  painter.setFont(font);
  painter.setPen(QColor(106, 106, 255));
  // The text keeps a 24-pixel margin on every side and wraps within it.
  const QRect area = viewport()->rect().adjusted(24, 24, -24, -24);
  painter.drawText(area, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap,
                   QString::fromUtf8(EmptyListTip(clock_.elapsed())));
}

}  // namespace sundrel::gui
