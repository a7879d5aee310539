/*
 * Shows a job's log in its own top-level window, over a CLogTreeModel that reads the CLogModel.
 * The log model decides when the window shows, hides and expands, and this window carries that out
 * through OnLogLine and SyncVisible. Placement is saved on hide and close and restored on show;
 * without a remembered placement the window goes below its parent, clamped to the screen. Choosing
 * a task or line opens only that task's branch, and Copy on the tree puts the selected lines on
 * the clipboard in tree order.
 */
#include "gui/progress/log_window.h"

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "engine/tasks/task_events.h"
#include "gui/progress/layout_store.h"
#include "gui/progress/log_tree_model.h"
#include "gui/progress/state_icons.h"
#include "gui/screen/screen_fit.h"

namespace sundrel::gui {

// Qt::Window makes this a separate top-level window even though it has a parent. The model is
// parented to the window, and the tree view is reparented when the layout adds it.
CLogWindow::CLogWindow(CLogModel& log, QWidget* parent)
    : QWidget(parent, Qt::Window),
      log_(log),
      model_(new CLogTreeModel(this)),
      tree_(new QTreeView) {
  setWindowTitle(QStringLiteral("Log"));
  setWindowIcon(LogLevelIcon(LogLevel::kSuccess));
  resize(560, 360);
  tree_->setModel(model_);
  tree_->setHeaderHidden(true);
  // Long lines are read by scrolling sideways, not cut off at the window's edge.
  tree_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
  tree_->header()->setStretchLastSection(false);
  tree_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  tree_->setRootIsDecorated(true);
  tree_->setUniformRowHeights(true);
  tree_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  tree_->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  // A delay of -1 turns off the tree's automatic expanding of branches.
  tree_->setAutoExpandDelay(-1);
  tree_->setExpandsOnDoubleClick(true);
  // Routes the tree's key presses through eventFilter first, so Copy is handled here before the
  // view sees it.
  tree_->installEventFilter(this);
  // One task open at a time: choosing a task's branch opens it and closes the one open before.
  connect(tree_->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ExpandOnly(current); });
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(tree_);
  KeepOnScreen(*this);
}

void CLogWindow::Reset() {
  // Rebuilds the tree from the log as it now stands, so the roots match the freshly reset
  // CLogModel.
  model_->SetLog(&log_);
  // Placement first: a restored geometry is what "remembered" means to the model.
  log_.SetPlacementRemembered(RestorePlacement(*this, kLogPlacementEntry));
}

void CLogWindow::OnLogLine(const LogLineOutcome& outcome) {
  // A line the log model did not accept changes nothing: no new tree row, no showing, no
  // expanding.
  if (!outcome.accepted)
    return;
  // The row is announced before expand and scrollTo, so LineIndex refers to a row the view already
  // has.
  model_->LineAdded(outcome.row, outcome.lineIndex);
  if (outcome.bringUp && !isVisible())
    ShowAtPlacement();
  if (outcome.expand) {
    tree_->expand(model_->RootIndex(outcome.row));
    tree_->scrollTo(model_->LineIndex(outcome.row, outcome.lineIndex));
  }
}

// Acts only when the model's flag and the real visibility differ, so calling it again is harmless.
void CLogWindow::SyncVisible() {
  if (log_.visible() && !isVisible())
    ShowAtPlacement();
  else if (!log_.visible() && isVisible())
    HideRemembering();
}

void CLogWindow::ShowAtPlacement() {
  // RestorePlacement reports whether a placement was remembered; otherwise a fresh spot is
  // computed.
  if (!RestorePlacement(*this, kLogPlacementEntry))
    PlaceOnScreen();
  show();
  raise();
}

void CLogWindow::PlaceOnScreen() {
  // Beside its parent where there is room, but always wholly on the screen it would open on.
  const QWidget* anchor = parentWidget() ? parentWidget()->window() : nullptr;
  // Without a parent the primary screen is used; with no screen at all, size and position stay as
  // they are.
  const QScreen* screen = anchor ? anchor->screen() : QGuiApplication::primaryScreen();
  if (!screen)
    return;
  const QRect available = screen->availableGeometry();
  // Shrinking the size to the available area keeps each clamp below with its lower bound no
  // greater than its upper one.
  QSize size = this->size().boundedTo(available.size());
  QPoint topLeft = anchor ? anchor->frameGeometry().bottomLeft() + QPoint(0, 1)
                          : available.center() - QPoint(size.width() / 2, size.height() / 2);
  topLeft.setX(std::clamp(topLeft.x(), available.left(), available.right() - size.width() + 1));
  // Example: available area 1920x1040 at (0,0), window 560x360, parent's bottom-left at (100,999).
  // topLeft starts at (100,1000), and y clamps to 1039-360+1 = 680. So when there is no room
  // below, the window moves up over its parent.
  topLeft.setY(std::clamp(topLeft.y(), available.top(), available.bottom() - size.height() + 1));
  resize(size);
  move(topLeft);
}

void CLogWindow::ExpandOnly(const QModelIndex& index) {
  // A line's parent is its task root. A root has an invalid parent, so the root itself is used. A
  // cleared current index does nothing.
  const QModelIndex root = index.parent().isValid() ? index.parent() : index;
  if (!root.isValid())
    return;
  for (int row = 0; row < model_->rowCount(); ++row) {
    const QModelIndex other = model_->index(row, 0);
    if (other != root && tree_->isExpanded(other))
      tree_->collapse(other);
  }
  tree_->expand(root);
}

void CLogWindow::HideRemembering() {
  // Saved while still shown, so the geometry taken is the visible one.
  SavePlacement(*this, kLogPlacementEntry);
  hide();
}

void CLogWindow::closeEvent(QCloseEvent* event) {
  // The model is told first, so its visible flag agrees with the hidden window.
  log_.Close();
  SavePlacement(*this, kLogPlacementEntry);
  event->accept();  // hides; the window lives as long as its job
}

QString CLogWindow::SelectedText() const {
  QModelIndexList selected = tree_->selectionModel()->selectedIndexes();
  // Tree order: roots by row, then a root's lines by row.
  auto key = [](const QModelIndex& index) {
    const QModelIndex parent = index.parent();
    return parent.isValid() ? std::make_pair(parent.row(), index.row() + 1)
                            : std::make_pair(index.row(), 0);
  };
  std::sort(selected.begin(), selected.end(),
            [&](const QModelIndex& a, const QModelIndex& b) { return key(a) < key(b); });
  QStringList lines;
  for (const QModelIndex& index : selected)
    lines.push_back(index.data(Qt::DisplayRole).toString());
  // An empty selection gives an empty string, which CopySelection leaves off the clipboard.
  return lines.join(QLatin1Char('\n'));
}

bool CLogWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == tree_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->matches(QKeySequence::Copy)) {
    CopySelection();
    // Returning true consumes the key, so the view's own copy handling does not run.
    return true;
  }
  return QWidget::eventFilter(watched, event);
}

void CLogWindow::CopySelection() const {
  const QString text = SelectedText();
  if (!text.isEmpty())
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace sundrel::gui
