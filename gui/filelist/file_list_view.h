// The file list's view: a tree view that, while the list is empty, shows one of the tips on
// how to load files in its empty area.
#pragma once

#include <QElapsedTimer>
#include <QTreeView>

namespace sundrel::gui {

// The tip shown at `elapsedMs` since the view was made: a new one every six seconds.
const char* EmptyListTip(qint64 elapsedMs);

class CFileListView : public QTreeView {
 public:
  explicit CFileListView(QWidget* parent = nullptr);
  // The width column `column` needs for its texts (in the rows the header measures).
  int ContentWidth(int column) const { return sizeHintForColumn(column); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QElapsedTimer clock_;
};

}  // namespace sundrel::gui
