// The log window over the log model, step by step through one job's lines: roots before any
// line, OK lines keep it hidden, a warning brings it up (only with a remembered placement)
// and expands its task, the 2 s throttle, the root's icon following the latest line, close
// = hide, and copying selected lines.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QTreeView>
#include <QtTest>
#include <atomic>
#include <functional>

#include "engine/tasks/task_events.h"
#include "gui/progress/layout_store.h"
#include "gui/progress/log_tree_model.h"
#include "gui/progress/log_window.h"
#include "gui/progress/state_icons.h"

using namespace sundrel;
using namespace sundrel::gui;

namespace {

// The log model reads time only through Clock, so each step sets the time by assigning gNow.
std::atomic<std::int64_t> gNow{0};
std::int64_t Clock() {
  return gNow.load();
}

}  // namespace

class LogWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void linesRootsAndWhenTheWindowComesUp();
  void selectedLinesCopyAsText();
};

void LogWindowTest::linesRootsAndWhenTheWindowComesUp() {
  // Removing the stored layout means the window starts with no remembered placement. The warning
  // step depends on that to stay hidden.
  QFile::remove(LayoutIniPath());
  CLogExpansionThrottle throttle;
  CLogModel log(&Clock, &throttle);
  // Creates three task roots before any line arrives.
  log.Reset(3);
  CLogWindow window(log);
  QAbstractItemModelTester tester(window.model(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  // Builds the tree's roots from the log model. The first step checks them before any line.
  window.Reset();
  CLogTreeModel& model = *window.model();
  auto expanded = [&](int row) { return window.tree()->isExpanded(model.RootIndex(row)); };
  auto rootIcon = [&](int row) {
    // QIcon has no equality operator, so icons are compared by cacheKey against the shared icons
    // from LogLevelIcon.
    return model.RootIndex(row).data(Qt::DecorationRole).value<QIcon>().cacheKey();
  };
  auto add = [&](std::size_t row, LogLevel level, const char* text) {
    window.OnLogLine(log.AddLine(row, level, text));
  };

  // Each step sets the clock, runs its action if there is one, then checks visibility and, for
  // each of the three roots, expansion, line count and icon level. In this table, level 0 is
  // success, 1 warning and 2 error.
  struct Step {
    const char* what;
    std::int64_t at;            // the clock when the step runs
    std::function<void()> act;  // null: only look
    bool visible;
    std::vector<bool> expanded;   // per root
    std::vector<int> lineCounts;  // per root
    std::vector<int> rootLevels;  // per root: the icon shown
  };
  // Expansions follow the 2 s throttle: the warning at 2500 is 2500 ms after start and expands.
  // The error at 3000 is only 500 ms after that and does not expand. The error at 5000 is 2500 ms
  // after it and expands root 0.
  const Step steps[] = {
      {"roots before any line", 0, nullptr, false, {false, false, false}, {0, 0, 0}, {0, 0, 0}},
      {"OK line keeps it hidden and collapsed",
       0,
       [&] { add(0, LogLevel::kSuccess, "opened"); },
       false,
       {false, false, false},
       {1, 0, 0},
       {0, 0, 0}},
      {"warning without a remembered placement: hidden, expanded after 2 s",
       2500,
       [&] { add(1, LogLevel::kWarning, "odd frame"); },
       false,
       {false, true, false},
       {1, 1, 0},
       {0, 1, 0}},
      {"the Log button shows it; hiding remembers the placement",
       2500,
       [&] {
         // ToggleVisible flips the model's flag and SyncVisible makes the window match it. Closing
         // then hides the window and stores its placement, so later warnings and errors can bring
         // it up.
         log.ToggleVisible();
         window.SyncVisible();
         QVERIFY(window.isVisible());
         window.close();  // close = hide
       },
       false,
       {false, true, false},
       {1, 1, 0},
       {0, 1, 0}},
      {"error within 2 s: shown at the placement, line added, not expanded",
       3000,
       [&] { add(2, LogLevel::kError, "cannot read"); },
       true,
       {false, true, false},
       {1, 1, 1},
       {0, 1, 2}},
      {"error after 2 s expands its task",
       5000,
       [&] { add(0, LogLevel::kError, "write failed"); },
       true,
       {true, true, false},
       {2, 1, 1},
       {2, 1, 2}},
      {"the root's icon follows the latest line",
       5100,
       [&] { add(0, LogLevel::kSuccess, "closed"); },
       true,
       {true, true, false},
       {3, 1, 1},
       {0, 1, 2}},
  };
  for (const Step& step : steps) {
    // The clock is set before the action so AddLine stamps the line with the step's time.
    gNow = step.at;
    if (step.act)
      step.act();
    QVERIFY2(window.isVisible() == step.visible, step.what);
    for (int row = 0; row < 3; ++row) {
      QVERIFY2(expanded(row) == step.expanded[row], step.what);
      QVERIFY2(model.rowCount(model.RootIndex(row)) == step.lineCounts[row], step.what);
      QVERIFY2(
          rootIcon(row) == LogLevelIcon(static_cast<LogLevel>(step.rootLevels[row])).cacheKey(),
          step.what);
    }
  }
  // Root captions count from 1, so row 2 is "Task 3".
  QCOMPARE(model.RootIndex(2).data().toString(), QString("Task 3"));
  QCOMPARE(model.LineIndex(0, 1).data().toString(), QString("write failed"));
  QCOMPARE(model.LineIndex(0, 1).data(Qt::DecorationRole).value<QIcon>().cacheKey(),
           LogLevelIcon(LogLevel::kError).cacheKey());
  // Whenever the model says the log is visible, the window must be shown.
  QVERIFY(!log.visible() || window.isVisible());
  window.close();
  QVERIFY(!window.isVisible());
  // Closing the window also clears the model's visible flag.
  QVERIFY(!log.visible());
}

void LogWindowTest::selectedLinesCopyAsText() {
  CLogExpansionThrottle throttle;
  CLogModel log(&Clock, &throttle);
  log.Reset(2);
  CLogWindow window(log);
  window.Reset();
  for (const char* line : {"first", "second", "third"})
    window.OnLogLine(log.AddLine(0, LogLevel::kSuccess, line));
  window.OnLogLine(log.AddLine(1, LogLevel::kSuccess, "other"));
  window.show();
  window.tree()->expandAll();
  CLogTreeModel& model = *window.model();
  QItemSelectionModel* selection = window.tree()->selectionModel();
  // The lines are selected out of tree order, starting with the other task's line.
  selection->select(model.LineIndex(1, 0), QItemSelectionModel::Select);
  selection->select(model.LineIndex(0, 2), QItemSelectionModel::Select);
  selection->select(model.LineIndex(0, 0), QItemSelectionModel::Select);
  // The copy shortcut reaches the tree only when it has focus.
  window.tree()->setFocus();
  // Clearing first keeps old clipboard text from matching by chance.
  QApplication::clipboard()->clear();
  QTest::keySequence(window.tree(), QKeySequence::Copy);
  // Copied lines come out in tree order, not in selection order, one per line and joined with
  // newlines.
  QCOMPARE(QApplication::clipboard()->text(), QString("first\nthird\nother"));
}

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
