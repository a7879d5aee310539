// The progress window over real and held jobs: rows, states and bar colours, the caption,
// Pause and Resume, Cancel answered No and Yes through the real message box, "Open Dir" and
// "Finish" after the end, the self-closing with "Act" 1, and the launcher's job session.
#include <QAbstractItemModelTester>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <filesystem>

#include "app/shell/job_end_effects.h"
#include "gui/progress/job_table_model.h"
#include "gui/progress/layout_store.h"
#include "gui/progress/log_window.h"
#include "gui/progress/path_delegate.h"
#include "gui/progress/progress_bar_delegate.h"
#include "gui/progress/progress_launcher.h"
#include "gui/progress/progress_window.h"
#include "gui/progress/state_icons.h"
#include "gui/progress/taskbar_port.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/system/fault_test_support.h"

using namespace sundrel;
using namespace sundrel::gui;
namespace fs = std::filesystem;

namespace {

// Keeps every taskbar state in call order and the last percent, so tests can look for an error
// state or check the final one.
class CRecordingTaskbar : public ITaskbarProgress {
 public:
  void SetTaskbarProgress(TaskbarState state, int percent) override {
    states.push_back(state);
    last = percent;
  }
  std::vector<TaskbarState> states;
  int last = -1;
};

// Records each after-done request as a short string in call order. PlayEndSounds adds its beep
// count and " info" when asked.
class CRecordingPort : public IAfterDonePort {
 public:
  void RequestKeepAwake(bool, bool) override { calls.push_back("awake"); }
  void ReleaseKeepAwake() override { calls.push_back("release"); }
  void HideMainWindow() override { calls.push_back("hide"); }
  void ShowMainWindow() override { calls.push_back("show"); }
  void PlayEndSounds(int beeps, bool info) override {
    calls.push_back("sounds " + std::to_string(beeps) + (info ? " info" : ""));
  }
  QStringList Calls() const {
    QStringList list;
    for (const auto& call : calls)
      list << QString::fromStdString(call);
    return list;
  }
  std::vector<std::string> calls;
};

QString Cell(const CProgressWindow& window, int row, int column, int role = Qt::DisplayRole) {
  return window.tableModel()->index(row, column).data(role).toString();
}

// The bar colour comes through a custom role of the table model, not through a standard Qt role.
QColor BarColour(const CProgressWindow& window, int row) {
  return window.tableModel()
      ->index(row, kColumnProgress)
      .data(CJobTableModel::kBarColourRole)
      .value<QColor>();
}

// Row icons are compared by cacheKey against the shared icons from RowStateIcon.
qint64 IconKey(const CProgressWindow& window, int row) {
  return window.tableModel()->index(row, 0).data(Qt::DecorationRole).value<QIcon>().cacheKey();
}

// Answers the next message box with `button` once it is up.
void AnswerNextBox(QMessageBox::StandardButton button, QString* text = nullptr) {
  // The click that opens a message box blocks in the box's own loop, so this is armed before the
  // click. It polls every 20 ms until a message box is the active modal widget. The shared_ptr
  // lets the callback queue itself again.
  auto attempt = std::make_shared<std::function<void()>>();
  *attempt = [=] {
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    if (box == nullptr) {
      QTimer::singleShot(20, *attempt);
      return;
    }
    // Hands back the question text when a destination is given, so tests can check the wording.
    if (text)
      *text = box->text();
    box->button(button)->click();
  };
  QTimer::singleShot(20, *attempt);
}

JobRunnerOptions QuickOptions() {
  // Zero delays and short intervals keep tests fast. A test that needs a start or close delay sets
  // it again.
  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.closeDelayMs = 0;
  options.refreshIntervalMs = 50;
  options.watchIntervalMs = 5;
  options.logicalProcessors = 2;
  // One static throttle is shared by every window built from these options.
  static CLogExpansionThrottle throttle;
  options.logThrottle = &throttle;
  return options;
}

// Stands in for the job's clock in the Act 1 test, so the close delay can be stepped exactly.
std::atomic<std::int64_t> gTicks{0};
std::int64_t FakeClock() {
  return gTicks.load();
}

}  // namespace

class ProgressWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void realCutJobEndsWithDoneAndErrorRows();
  void pauseResumeAndCancelNoThenYes();
  void actOneClosesTwoSecondsAfterTheEnd();
  void launcherRunsTheJobSessionAroundTheWindow();
  void keysAndCloseBoxNeverEndTheJobUnasked();
  void theSessionsEndCancelsTheJobWithoutAQuestion();
  void pathCellsKeepTheFileNameWhole();
};

void ProgressWindowTest::realCutJobEndsWithDoneAndErrorRows() {
  test::TempDir dir;
  const fs::path source = dir / "tone.mp3";
  fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), source);
  const std::vector<std::uint8_t> before = test::ReadFileBytes(source);
  CSettings settings;
  settings.pieceLengthMs = 1000;
  settings.concurrency = 1;
  settings.cutOutputFolder = dir.path().string() + "/";
  CJobPlan plan = test::MakePlan(JobMode::kCut, settings);
  test::AddTask(plan, test::MakeCutTask(source, (dir / "a [Section Number].mp3").string()));
  test::AddTask(plan, test::MakeCutTask(source, (dir / "b [Section Number].mp3").string()));
  // A source that goes away before its task starts: that row ends in error.
  const fs::path gone = dir / "gone.mp3";
  // The copy exists when its task is made and is removed before the job runs. The task then fails
  // on opening, which yields the error row.
  fs::copy_file(source, gone);
  test::AddTask(plan, test::MakeCutTask(gone, (dir / "c [Section Number].mp3").string()));
  fs::remove(gone);

  test::CRecordingSignals folders;
  CRecordingTaskbar taskbar;
  JobRunnerOptions options = QuickOptions();
  // A 300 ms start delay gives time to check the all-queued state before the first task starts.
  options.startDelayMs = 300;
  // Removing the stored layout makes this a first window with default column widths.
  QFile::remove(LayoutIniPath());
  CProgressWindow window(std::move(plan), {nullptr, &folders, &taskbar}, options);
  QAbstractItemModelTester tester(window.tableModel(),
                                  QAbstractItemModelTester::FailureReportingMode::QtTest);
  window.open();

  // A first window (no widths remembered; an earlier run of this test left some): the room the
  // default widths leave on the right goes to the two path columns.
  int total = 0;
  for (int c = 0; c < kJobColumnCount; ++c)
    total += window.table()->columnWidth(c);
  // The columns fill the viewport exactly, with the spare width going to the path columns.
  QCOMPARE(total, window.table()->viewport()->width());
  QVERIFY(window.table()->columnWidth(kColumnSource) > JobColumnAt(kColumnSource).defaultWidth);
  QCOMPARE(window.table()->columnWidth(kColumnProgress), 300);

  // Opened: every row queued, the lossless job offers no pause, the delay holds the start.
  QCOMPARE(window.tableModel()->rowCount(), 3);
  QCOMPARE(window.tableModel()->columnCount(), 7);
  const QStringList headers = {"Status", "Source",  "Destination", "Progress",
                               "Speed",  "Elapsed", "ETA"};
  for (int c = 0; c < 7; ++c)
    QCOMPARE(window.tableModel()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString(),
             headers[c]);
  for (int row = 0; row < 3; ++row) {
    // Status texts start with two blanks.
    QCOMPARE(Cell(window, row, kColumnStatus), QString("  Queued"));
    QCOMPARE(Cell(window, row, kColumnElapsed), QString("00:00:00"));
    QCOMPARE(BarColour(window, row), QColor(106, 106, 255));
    QCOMPARE(IconKey(window, row), RowStateIcon(RowIcon::kQueued).cacheKey());
  }
  QCOMPARE(Cell(window, 0, kColumnSource), QString::fromStdString(source.string()));
  // The caption lists the count for each state, each followed by ";" and three blanks.
  QCOMPARE(window.windowTitle(), QString("Queued: 3;   "));
  QVERIFY(window.pauseButton()->isHidden());
  // Alternate rows are tinted: row 1 is pale blue and row 0 is white.
  QCOMPARE(window.tableModel()->index(1, 2).data(Qt::BackgroundRole).value<QBrush>().color(),
           QColor(243, 245, 252));
  QCOMPARE(window.tableModel()->index(0, 2).data(Qt::BackgroundRole).value<QBrush>().color(),
           QColor(Qt::white));
  // The default start delay is 2000 ms.
  QCOMPARE(JobRunnerOptions{}.startDelayMs, 2000);  // what the launcher's windows wait

  // The first task runs alone ("Concurrent" 1): the caption counts it.
  QTRY_VERIFY_WITH_TIMEOUT(window.windowTitle().startsWith("Cutting: 1;   "), 10000);
  // Cancel turns into "Finish" once every task has ended.
  QTRY_COMPARE_WITH_TIMEOUT(window.cancelButton()->text(), QString("Finish"), 60000);

  for (int row = 0; row < 2; ++row) {
    QCOMPARE(Cell(window, row, kColumnStatus), QString("  Done"));
    QCOMPARE(BarColour(window, row), QColor(0, 166, 0));
    QCOMPARE(IconKey(window, row), RowStateIcon(RowIcon::kDone).cacheKey());
    // Bar positions run from 0 to 10000, so 10000 is 100.00%.
    QCOMPARE(window.tableModel()
                 ->index(row, kColumnProgress)
                 .data(CJobTableModel::kBarPositionRole)
                 .toInt(),
             10000);
  }
  QCOMPARE(Cell(window, 2, kColumnStatus), QString("  Error"));
  QCOMPARE(BarColour(window, 2), QColor(240, 60, 60));
  QCOMPARE(IconKey(window, 2), RowStateIcon(RowIcon::kError).cacheKey());
  QCOMPARE(window.windowTitle(), QString("Done: 2;   Error: 1;   "));
  // Two of three equal tasks did their work: the overall figures keep what was done.
  QCOMPARE(window.doneValue()->text(), QString("66.67%"));
  QCOMPARE(window.overallBar()->value(), 66);
  // BarText divides the position by 100 and shows two decimals. Texts shorter than six characters
  // are padded at the front, as with 512, which gives " 5.12%".
  QCOMPARE(BarText(10000), QString("100.00%"));
  QCOMPARE(BarText(4567), QString("45.67%"));
  QCOMPARE(BarText(512), QString(" 5.12%"));
  // The taskbar passed through an error state at some point during the job.
  QVERIFY(std::find(taskbar.states.begin(), taskbar.states.end(), TaskbarState::kError) !=
          taskbar.states.end());
  // An error keeps the log's lines: the failed task's root shows an error.
  QCOMPARE(window.runner().log().roots()[2].level, LogLevel::kError);
  for (int row = 0; row < 2; ++row) {
    const fs::path piece = Cell(window, row, kColumnDestination).toStdString();
    QVERIFY2(fs::exists(piece) && fs::file_size(piece) > 0, piece.c_str());
  }
  // Cutting must leave the source file's bytes unchanged.
  QCOMPARE(test::ReadFileBytes(source), before);

  // "Open Dir" then "Finish".
  QCOMPARE(window.pauseButton()->text(), QString("Open Dir"));
  QVERIFY(window.pauseButton()->isVisible());
  QVERIFY(window.pauseButton()->isEnabled());
  window.pauseButton()->click();
  QCOMPARE(folders.folders, std::vector<std::string>{settings.cutOutputFolder});
  QVERIFY(window.isVisible());
  // A changed width shows below that closing stores what the user set.
  window.table()->setColumnWidth(kColumnSource, 123);
  window.cancelButton()->click();
  QVERIFY(window.jobClosed());
  QVERIFY(!window.isVisible());
  QVERIFY(window.cancelled());  // "Finish" never leads to the after-done action
  QCOMPARE(taskbar.states.back(), TaskbarState::kNone);

  // The column widths are remembered for the next window.
  QCOMPARE(LoadColumnWidths().size(), 7);
  QCOMPARE(LoadColumnWidths()[kColumnSource], 123);
  JobRunnerOptions idle = QuickOptions();
  idle.startDelayMs = 60000;  // nothing starts: only the layout is looked at
  CProgressWindow next(test::HeldPlan(JobMode::kCut, 1, CSettings{}), {}, idle);
  next.show();
  QCOMPARE(next.table()->columnWidth(kColumnSource), 123);
  QCOMPARE(next.table()->columnWidth(kColumnProgress), 300);
}

void ProgressWindowTest::pauseResumeAndCancelNoThenYes() {
  test::CHeldBodies bodies;
  CSettings settings;
  settings.concurrency = 2;
  JobRunnerOptions options = QuickOptions();
  options.bodies = bodies.Bodies();
  CRecordingTaskbar taskbar;
  // Three tasks with concurrency 2: two run and the third waits in the queue.
  CProgressWindow window(test::HeldPlan(JobMode::kJoin, 3, settings, true),
                         {nullptr, nullptr, &taskbar}, options);
  window.open();
  QTRY_COMPARE_WITH_TIMEOUT(window.windowTitle(), QString("Joining: 2;   Queued: 1;   "), 10000);
  QTRY_COMPARE(Cell(window, 0, kColumnStatus), QString("  Joining"));
  QTRY_COMPARE(Cell(window, 1, kColumnStatus), QString("  Joining"));
  QCOMPARE(IconKey(window, 0), RowStateIcon(RowIcon::kRunning).cacheKey());
  QCOMPARE(Cell(window, 2, kColumnStatus), QString("  Queued"));

  QVERIFY(window.pauseButton()->isVisible());
  QVERIFY(window.pauseButton()->isEnabled());
  // Pause turns only the running rows to Paused with yellow bars. The queued row and its colour
  // are untouched, and the taskbar shows paused.
  window.pauseButton()->click();
  QCOMPARE(window.pauseButton()->text(), QString("Resume"));
  for (int row = 0; row < 2; ++row) {
    QCOMPARE(Cell(window, row, kColumnStatus), QString("  Paused"));
    QCOMPARE(BarColour(window, row), QColor(255, 201, 16));
    QCOMPARE(IconKey(window, row), RowStateIcon(RowIcon::kPaused).cacheKey());
  }
  QCOMPARE(Cell(window, 2, kColumnStatus), QString("  Queued"));
  QCOMPARE(taskbar.states.back(), TaskbarState::kPaused);
  // Resume brings back the running text, the blue bar and the normal taskbar state.
  window.pauseButton()->click();
  QCOMPARE(window.pauseButton()->text(), QString("Pause"));
  QCOMPARE(Cell(window, 0, kColumnStatus), QString("  Joining"));
  QCOMPARE(BarColour(window, 0), QColor(106, 106, 255));
  QCOMPARE(taskbar.states.back(), TaskbarState::kNormal);

  // Cancel, answered No in the real box: the job runs on, not paused.
  QString question;
  // Armed before the click, because the click blocks while the real box is open.
  AnswerNextBox(QMessageBox::No, &question);
  window.cancelButton()->click();
  QCOMPARE(question, QString("Do You Want to Cancel?"));
  QVERIFY(!window.jobClosed());
  QVERIFY(!window.runner().paused());
  QCOMPARE(window.runner().phase(), JobPhase::kRunning);
  QCOMPARE(bodies.Running(), 2);

  // Yes: the running tasks stop, their threads are joined, the window closes cancelled.
  AnswerNextBox(QMessageBox::Yes);
  window.cancelButton()->click();
  // After Yes, the caption shows the abort message and Cancel is disabled until every task has
  // stopped.
  QCOMPARE(window.windowTitle(), QString("Aborting, Please Wait a Moment..."));
  QVERIFY(!window.cancelButton()->isEnabled());
  QTRY_VERIFY_WITH_TIMEOUT(window.jobClosed(), 10000);
  QVERIFY(window.cancelled());
  QVERIFY(!window.isVisible());
  QCOMPARE(bodies.Running(), 0);
  // Only the two running bodies saw the cancel. The third never started, as the start order has
  // two entries.
  QCOMPARE(bodies.CancelledBodies(), 2);
  QCOMPARE(bodies.StartOrder().size(), std::size_t{2});
  for (std::size_t row = 0; row < 3; ++row)
    QVERIFY(window.runner().task(row) == nullptr);  // released, threads joined
}

void ProgressWindowTest::actOneClosesTwoSecondsAfterTheEnd() {
  test::CHeldBodies bodies;
  bodies.ReleaseAll();
  CSettings settings;
  settings.afterDoneAction = 1;
  JobRunnerOptions options = QuickOptions();
  options.bodies = bodies.Bodies();
  options.startDelayMs = 2000;
  options.closeDelayMs = 2000;
  // The job reads time from the fake clock, so waiting in real time alone moves neither the start
  // nor the close delay.
  options.clock = &FakeClock;
  gTicks = 0;
  CProgressWindow window(test::HeldPlan(JobMode::kCut, 2, settings), {}, options);
  window.open();
  // The start delay: nothing starts before 2 s have passed on the job's clock.
  QTest::qWait(150);
  window.Pump();
  QCOMPARE(window.runner().phase(), JobPhase::kOpening);
  // Reaching 2000 on the job clock ends the start delay.
  gTicks = 2000;
  QTRY_VERIFY_WITH_TIMEOUT(window.runner().phase() != JobPhase::kOpening, 5000);

  // The tasks end; the closing waits on the job's clock while it stands still.
  QTRY_VERIFY_WITH_TIMEOUT(window.runner().phase() == JobPhase::kClosing, 10000);
  // During the close delay the caption reads like an abort, and the disabled Cancel already says
  // "Finish".
  QTRY_COMPARE(window.windowTitle(), QString("Aborting, Please Wait a Moment..."));
  QVERIFY(!window.cancelButton()->isEnabled());
  QCOMPARE(window.cancelButton()->text(), QString("Finish"));
  QTest::qWait(300);
  QVERIFY(window.isVisible());
  // The clock stood at 2000 when the tasks ended. At 3999, 1999 ms later, the window is still
  // open.
  gTicks = 2000 + 1999;
  QTest::qWait(150);
  window.Pump();
  QVERIFY(window.isVisible());
  // At 4050 the 2000 ms close delay has passed and the window closes by itself.
  gTicks = 2000 + 2000 + 50;
  QTRY_VERIFY_WITH_TIMEOUT(!window.isVisible(), 5000);
  QVERIFY(window.jobClosed());
  // Closing by itself after the end counts as finished, not cancelled.
  QVERIFY(!window.cancelled());
}

void ProgressWindowTest::launcherRunsTheJobSessionAroundTheWindow() {
  test::CHeldBodies bodies;
  bodies.ReleaseAll();
  CSettings settings;
  settings.afterDoneAction = 1;
  settings.hideWindowDuringJob = true;
  settings.keepSystemAwake = true;
  settings.beepSeconds = 2;
  settings.playEndSound = true;
  JobRunnerOptions options = QuickOptions();
  options.bodies = bodies.Bodies();
  CRecordingPort port;
  // A launcher with the recording port: Launch returns only after the window has closed.
  CProgressLauncher launcher(nullptr, &port, {}, options);
  IJobLauncher& asLauncher = launcher;
  asLauncher.Launch(test::HeldPlan(JobMode::kCut, 2, settings));  // closes by itself (Act 1)
  QVERIFY(!launcher.lastCancelled());
  // The session keeps the system awake and hides the main window before the job. After it, the
  // session plays the end sounds, where 2 beep seconds gives 4 beeps, shows the main window and
  // releases the keep-awake.
  QCOMPARE(port.Calls(), QStringList({"awake", "hide", "sounds 4 info", "show", "release"}));
  // An empty plan opens nothing.
  port.calls.clear();
  // A plan with no tasks opens no window and makes no port calls.
  asLauncher.Launch(CJobPlan{});
  QVERIFY(port.calls.empty());
}

void ProgressWindowTest::keysAndCloseBoxNeverEndTheJobUnasked() {
  test::CHeldBodies bodies;
  JobRunnerOptions options = QuickOptions();
  options.bodies = bodies.Bodies();
  CProgressWindow window(test::HeldPlan(JobMode::kJoin, 1, CSettings{}, true), {}, options);
  window.open();
  QTRY_COMPARE_WITH_TIMEOUT(bodies.Running(), 1, 10000);
  // Escape, Return and Enter, which close a plain dialog, must neither close this window nor end
  // the job.
  QTest::keyClick(&window, Qt::Key_Escape);
  QTest::keyClick(&window, Qt::Key_Return);
  QTest::keyClick(&window, Qt::Key_Enter);
  QVERIFY(window.isVisible());
  QCOMPARE(window.runner().phase(), JobPhase::kRunning);
  // The close box asks like Cancel.
  QString question;
  // The close box goes through the same question as Cancel. Answering No keeps the window and the
  // job.
  AnswerNextBox(QMessageBox::No, &question);
  window.close();
  QCOMPARE(question, QString("Do You Want to Cancel?"));
  QVERIFY(window.isVisible());
  // Once released, the tasks end and "Finish" closes the window with no question, still counted as
  // cancelled.
  bodies.ReleaseAll();
  QTRY_COMPARE_WITH_TIMEOUT(window.cancelButton()->text(), QString("Finish"), 10000);
  window.close();  // "Finish": no question now
  QVERIFY(!window.isVisible());
  QVERIFY(window.cancelled());
}

void ProgressWindowTest::theSessionsEndCancelsTheJobWithoutAQuestion() {
  test::CHeldBodies bodies;  // never released: only the cancel ends them
  JobRunnerOptions options = QuickOptions();
  options.bodies = bodies.Bodies();
  CRecordingPort port;
  CProgressLauncher launcher(nullptr, &port, {}, options);
  bool cancelledWhileOpen = false;
  // Runs inside Launch's event loop while the job is open. The QTRY waits there until both tasks
  // run.
  QTimer::singleShot(0, [&] {
    QTRY_COMPARE_WITH_TIMEOUT(bodies.Running(), 2, 10000);
    QVERIFY(launcher.JobOpen());
    // A question box would hold the session's end: none may open.
    QTimer::singleShot(0, [] {
      for (QWidget* widget : QApplication::topLevelWidgets())
        QVERIFY(!qobject_cast<QMessageBox*>(widget) || !widget->isVisible());
    });
    launcher.CancelForSessionEnd();
    cancelledWhileOpen = true;
  });
  launcher.Launch(test::HeldPlan(JobMode::kCut, 2, CSettings{}));
  // Launch returned only after the timer callback had cancelled the job. Both bodies saw the
  // cancel.
  QVERIFY(cancelledWhileOpen);
  QVERIFY(!launcher.Running());
  QVERIFY(launcher.lastCancelled());
  QCOMPARE(bodies.CancelledBodies(), 2);
  QCOMPARE(bodies.Running(), 0);
}

void ProgressWindowTest::pathCellsKeepTheFileNameWhole() {
  const QFontMetrics metrics(QApplication::font());
  const QString path =
      QStringLiteral("/home/someone/Music/Live Recordings/2026/concert-part-3.mp3");
  const QString name = QStringLiteral("concert-part-3.mp3");
  // Wide enough: as it is.
  QCOMPARE(ElidePath(path, metrics, metrics.horizontalAdvance(path) + 1), path);
  // Narrower: the folders give way, the name stays whole and the path still starts at "/".
  for (const int spare : {40, 120, 200}) {
    const int width = metrics.horizontalAdvance(name) + spare;
    const QString shown = ElidePath(path, metrics, width);
    QVERIFY2(shown.endsWith(QStringLiteral("/") + name), qPrintable(shown));
    QVERIFY2(shown.contains(QChar(0x2026)), qPrintable(shown));
    QVERIFY(metrics.horizontalAdvance(shown) <= width);
  }
  // Too narrow even for the name: the name's start is shown.
  const QString tight = ElidePath(path, metrics, metrics.horizontalAdvance(name) / 2);
  QVERIFY2(tight.startsWith(QStringLiteral("conc")), qPrintable(tight));
}

QTEST_MAIN(ProgressWindowTest)
#include "progress_window_test.moc"
