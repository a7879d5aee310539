// The job's log window: a tree of "Task %d" roots with their lines, brought up by warnings
// and errors at its remembered placement, closed by hiding (the job goes on). Selected
// lines copy as text (Ctrl+C). The decisions - when to show, when to expand - are the log
// model's; the window carries them out.
//
// Threads: the GUI thread.
#pragma once

#include <QModelIndex>
#include <QWidget>

#include "app/shell/log_model.h"

class QTreeView;

namespace sundrel::gui {

class CLogTreeModel;

class CLogWindow : public QWidget {
  Q_OBJECT

 public:
  // `log` must outlive the window. `parent`: the progress window (the log is its own window
  // above it, not blocked by its modality).
  explicit CLogWindow(CLogModel& log, QWidget* parent = nullptr);

  // After CLogModel::Reset: the roots, and whether a placement is remembered.
  void Reset();
  // A line was filed (the runner's OnLogLine).
  void OnLogLine(const LogLineOutcome& outcome);
  // Shows or hides the window as the model now says (after the "Log" button).
  void SyncVisible();
  // The selected lines' texts, one a line, in tree order.
  QString SelectedText() const;
  void CopySelection() const;

  QTreeView* tree() const { return tree_; }
  CLogTreeModel* model() const { return model_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowAtPlacement();
  void HideRemembering();
  // Without a remembered placement: below the progress window, inside the available screen.
  void PlaceOnScreen();
  // Opens the branch of `index` (a task or one of its lines) and closes every other.
  void ExpandOnly(const QModelIndex& index);

  CLogModel& log_;
  CLogTreeModel* model_;
  QTreeView* tree_;
};

}  // namespace sundrel::gui
