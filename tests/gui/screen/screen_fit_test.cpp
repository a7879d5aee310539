// The windows on a 1920 x 1080 screen at a scale factor of 2 (a 4K laptop's setting on a
// smaller panel: the room of 960 x 540): the main window with files loaded, the section
// editor, the pattern editor and its options, the progress window and the log window, each
// opened as the program opens it, with no placement remembered and with one remembered from a
// larger display. Every frame lies within the screen's available area, and the buttons a user
// needs lie on the screen, either in view or brought into view by scrolling.
#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSettings>
#include <QStatusBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QTreeView>
#include <filesystem>
#include <memory>

#include "app/section/section_steps.h"
#include "gui/panels/settings_panels.h"
#include "gui/patterns/advanced_dialog.h"
#include "gui/patterns/pattern_dialog.h"
#include "gui/progress/layout_store.h"
#include "gui/progress/log_window.h"
#include "gui/progress/progress_window.h"
#include "gui/section/section_dialog.h"
#include "gui/window/main_window.h"
#include "gui/window/window_layout.h"
#include "tests/shell/runner_test_support.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel::gui {
namespace {

namespace fs = std::filesystem;

QString Describe(const QRect& rect) {
  return QStringLiteral("%1 x %2 at %3,%4")
      .arg(rect.width())
      .arg(rect.height())
      .arg(rect.x())
      .arg(rect.y());
}

QRect Area(const QWidget& window) {
  return window.screen()->availableGeometry();
}

// A remembered placement made on a larger display than this one.
QByteArray LargePlacement(QSize size) {
  QWidget big;
  big.setGeometry(QRect(QPoint(40, 30), size));
  return big.saveGeometry();
}

// The frame within the available area.
bool FrameFits(const QWidget& window, const char* what) {
  const QRect frame = window.frameGeometry();
  qInfo("%s: frame %s, smallest %d x %d, available %s", what, qPrintable(Describe(frame)),
        window.minimumSizeHint().width(), window.minimumSizeHint().height(),
        qPrintable(Describe(Area(window))));
  if (Area(window).contains(frame))
    return true;
  qWarning("%s: the frame %s reaches past the available area %s", what, qPrintable(Describe(frame)),
           qPrintable(Describe(Area(window))));
  return false;
}

// The widget is shown whole on the screen: scrolled into view where it sits in a scroll area,
// not cut by its parents, and within the available area.
bool Reachable(QWidget* widget, const char* what) {
  if (!widget || !widget->isVisible()) {
    qWarning("%s is not shown", what);
    return false;
  }
  for (QWidget* parent = widget->parentWidget(); parent; parent = parent->parentWidget()) {
    if (auto* scroll = qobject_cast<QScrollArea*>(parent))
      scroll->ensureWidgetVisible(widget, 0, 0);
  }
  QApplication::processEvents();
  const QRect global(widget->mapToGlobal(QPoint(0, 0)), widget->size());
  const bool whole = widget->visibleRegion().boundingRect() == widget->rect();
  if (whole && Area(*widget->window()).contains(global))
    return true;
  qWarning("%s: %s, %s", what, qPrintable(Describe(global)),
           whole ? "outside the available area" : "cut off by its parents");
  return false;
}

}  // namespace

class ScreenFitTest : public QObject {
  Q_OBJECT

 private slots:
  void TheScreenIsTheSmallOne() {
    // What the other cases stand on: a 1920 x 1080 screen at twice the scale.
    QCOMPARE(QGuiApplication::primaryScreen()->geometry().size(), QSize(960, 540));
  }

  void MainWindowWithFilesLoaded_data() {
    QTest::addColumn<bool>("remembered");
    QTest::newRow("first run") << false;
    QTest::newRow("placement from a larger display") << true;
  }
  void MainWindowWithFilesLoaded() {
    QFETCH(bool, remembered);
    test::TempDir settingsFolder;
    if (remembered) {
      WindowLayout layout = DefaultWindowLayout();
      layout.geometry = LargePlacement(QSize(1884, 1000));
      QVERIFY(SaveWindowLayout(QString::fromStdString((settingsFolder / kLayoutFileName).string()),
                               layout));
    }
    test::TempDir files;
    for (int i = 0; i < 3; ++i)
      fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo),
                    files / ("song " + std::to_string(i) + ".mp3"));

    CMainWindow window(settingsFolder.path());
    auto* panels = new SettingsPanels(
        {window.store(), window.settings(), window.patterns(), window.prompts(), {}, 4, nullptr});
    window.SetSettingsPanels(panels);
    window.Start({QString::fromStdString(files.path().string())});
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(QTest::qWaitFor([&] { return !window.loading() && window.list().size() == 3; }));
    QApplication::processEvents();

    QVERIFY(FrameFits(window, "main window"));
    auto* toolbar = window.findChild<QToolBar*>("toolbar");
    QVERIFY(toolbar);
    for (Command command : {Command::kAddFiles, Command::kCut, Command::kJoin})
      QVERIFY(Reachable(toolbar->widgetForAction(window.action(command)), "a toolbar button"));
    QVERIFY(Reachable(window.listView(), "the file list"));
    QVERIFY(window.listView()->viewport()->height() >= 3 * window.listView()->sizeHintForRow(0));
    QVERIFY(Reachable(window.statusBar(), "the status bar"));
    // Every panel's controls, down to the last one of the longest (Misc's "Reset").
    for (int tab = 0; tab < panels->count(); ++tab) {
      panels->setCurrentIndex(tab);
      QApplication::processEvents();
      QVERIFY(Reachable(panels->tabBar(), "the panels' tabs"));
      for (auto* button : panels->widget(tab)->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(panels->widget(tab)))
          QVERIFY(Reachable(
              button, qPrintable(QStringLiteral("panel %1: \"%2\"").arg(tab).arg(button->text()))));
      }
    }
  }

  void SectionEditor_data() {
    QTest::addColumn<bool>("remembered");
    QTest::newRow("first opening") << false;
    QTest::newRow("placement from a larger display") << true;
  }
  void SectionEditor() {
    QFETCH(bool, remembered);
    test::TempDir folder;
    const fs::path layout = folder / "Layout.ini";
    if (remembered) {
      QSettings ini(QString::fromStdString(layout.string()), QSettings::IniFormat);
      ini.setValue(QString("Position/") + kSectionPlacementKey, LargePlacement(QSize(2132, 1058)));
    }
    SectionEditorRequest request;
    request.path = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo).string();
    request.sampleRate = 44100;
    request.channels = 2;
    request.samplesPer10Ms = 441;
    request.perChannelSamples = 441000;
    CSettings settings;
    test::CScriptedPrompts prompts;
    SectionDialog dialog(request, {settings, prompts, nullptr, layout});
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QApplication::processEvents();

    QVERIFY(FrameFits(dialog, "section editor"));
    for (const char* name : {"ok", "cancel", "addToList", "deleteSelected", "deleteAll", "play"})
      QVERIFY(Reachable(dialog.findChild<QPushButton*>(name), name));
    for (const char* prefix : {"start ", "end "}) {
      for (const SectionStep& step : kSectionSteps) {
        for (const char* label : {step.plusLabel, step.minusLabel}) {
          const QString name = QString(prefix) + label;
          QVERIFY(Reachable(dialog.findChild<QPushButton*>(name), qPrintable(name)));
        }
      }
    }
    QVERIFY(Reachable(dialog.findChild<QWidget*>("sectionList"), "the section list"));
    QVERIFY(Reachable(dialog.findChild<QWidget*>("startSample"), "the start's sample field"));
    QVERIFY(Reachable(dialog.findChild<QWidget*>("endSample"), "the end's sample field"));
    dialog.reject();
  }

  void PatternEditors() {
    // The pattern editor as the Output panel opens it, once more after it was left large on
    // a larger display, and its "Advanced" dialog.
    test::TempDir folder;
    QSettings layout(QString::fromStdString((folder / "Layout.ini").string()),
                     QSettings::IniFormat);
    CSettings settings;
    test::CScriptedPrompts prompts;
    for (const bool remembered : {false, true}) {
      CPattern editor(settings, {}, prompts, &layout);
      editor.show();
      QVERIFY(QTest::qWaitForWindowExposed(&editor));
      QApplication::processEvents();
      QVERIFY(FrameFits(editor, remembered ? "pattern editor, remembered" : "pattern editor"));
      QVERIFY(Reachable(editor.okButton(), "the pattern editor's OK"));
      // Left large: as a larger display remembers it.
      editor.setGeometry(QRect(QPoint(40, 30), QSize(1900, 1000)));
      editor.reject();
    }
    COptAdv advanced(settings);
    advanced.show();
    QVERIFY(QTest::qWaitForWindowExposed(&advanced));
    QVERIFY(FrameFits(advanced, "advanced pattern options"));
    for (QAbstractButton* button : advanced.findChild<QDialogButtonBox*>()->buttons())
      QVERIFY(Reachable(button, qPrintable(button->text())));
  }

  void ProgressAndLogWindows_data() {
    QTest::addColumn<bool>("remembered");
    QTest::newRow("first job") << false;
    QTest::newRow("placements from a larger display") << true;
  }
  void ProgressAndLogWindows() {
    QFETCH(bool, remembered);
    // The placements live in the settings folder of the test's own configuration home.
    QFile::remove(LayoutIniPath());
    if (remembered) {
      QSettings ini(LayoutIniPath(), QSettings::IniFormat);
      ini.setValue(QString("Position/") + kProgressPlacementEntry,
                   LargePlacement(QSize(1700, 1000)));
      ini.setValue(QString("Position/") + kLogPlacementEntry, LargePlacement(QSize(1500, 900)));
    }
    test::CHeldBodies bodies;
    CSettings settings;
    JobRunnerOptions options = test::QuickOptions(bodies);
    options.startDelayMs = 60000;  // the rows stay queued: nothing needs to run
    test::CScriptedPrompts prompts;
    auto window = std::make_unique<CProgressWindow>(test::HeldPlan(JobMode::kCut, 4, settings),
                                                    ProgressWindowPorts{&prompts}, options);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QApplication::processEvents();
    QVERIFY(FrameFits(*window, "progress window"));
    for (QPushButton* button : {window->logButton(), window->cancelButton()})
      QVERIFY(Reachable(button, qPrintable(button->text())));

    window->logButton()->click();
    CLogWindow* log = window->logWindow();
    QVERIFY(QTest::qWaitForWindowExposed(log));
    QApplication::processEvents();
    QVERIFY(FrameFits(*log, "log window"));
    QFile::remove(LayoutIniPath());
    window->CancelWithoutAsking();
    bodies.ReleaseAll();
    QVERIFY(QTest::qWaitFor([&] { return window->jobClosed(); }));
  }
};

}  // namespace sundrel::gui

int main(int argc, char** argv) {
  // The screen is set up before Qt starts: the offscreen platform reads it from a file.
  QTemporaryDir folder;
  const QString config = folder.filePath("screens.json");
  QFile file(config);
  if (!file.open(QIODevice::WriteOnly))
    return 2;
  file.write(R"({"screens": [{"name": "Laptop", "x": 0, "y": 0, "width": 1920,
                  "height": 1080, "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
  file.close();
  qputenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + config).toLocal8Bit());
  qputenv("QT_SCALE_FACTOR", "2");
  // The progress and log windows keep their placements in the settings folder: a folder of
  // the test's own, even when the program is run by hand.
  qputenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
  QApplication app(argc, argv);
  sundrel::gui::ScreenFitTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "screen_fit_test.moc"
