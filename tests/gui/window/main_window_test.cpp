// The main window without a display: its keys, its layout file, loading by paste and drop,
// copying to the clipboard, the move commands while grouped, and the single instance.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <QUrl>
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <memory>

#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_columns.h"
#include "gui/filelist/file_list_model.h"
#include "gui/window/main_window.h"
#include "gui/window/single_instance.h"
#include "gui/window/window_layout.h"
#include "tests/support/fixtures.h"

namespace sundrel::gui {
namespace {

namespace fs = std::filesystem;

// A folder of three audio files.
fs::path MakeFiles(const fs::path& folder) {
  // create_directories leaves an existing folder alone, but copy_file with default options throws
  // if a target file already exists, so each call needs a folder that does not hold these names
  // yet; every test passes a fresh temporary folder.
  fs::create_directories(folder);
  // Only "c.mp2" ends in "2" and gets the Layer II fixture, while both .mp3 names get the Layer
  // III CBR 128 fixture, so the folder holds two kinds of file for the grouping tests.
  for (const char* name : {"a.mp3", "b.mp3", "c.mp2"}) {
    fs::copy_file(
        test::GetFixture(std::string(name).ends_with("2") ? test::Fixture::kMpeg1L2Stereo
                                                          : test::Fixture::kMpeg1L3Cbr128Stereo),
        folder / name);
  }
  // The folder is returned so a caller can build it and keep its path in one line.
  return folder;
}

// Polls while processing events until the window reports no load in progress and the list holds
// exactly expectedRows entries; it gives false after 20 seconds, which the callers turn into a
// failed QVERIFY.
bool WaitForLoad(CMainWindow& window, int expectedRows) {
  return QTest::qWaitFor(
      [&] { return !window.loading() && static_cast<int>(window.list().size()) == expectedRows; },
      20000);
}

}  // namespace

// Every private slot is one test case run by QTEST_MAIN, and each builds its own CMainWindow on a
// fresh temporary settings folder, so no case depends on state left by another.
class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void EveryAcceleratorTriggersItsCommand() {
    test::TempDir settings;
    CMainWindow window(settings.path());
    // Cutting this connection lets the keys emit CommandRequested without RunCommand acting on it,
    // so keys such as Shift+Del or F6 open no dialogs and touch no files while the spy records
    // them.
    QObject::disconnect(&window, &CMainWindow::CommandRequested, &window, &CMainWindow::RunCommand);
    QSignalSpy requested(&window, &CMainWindow::CommandRequested);
    window.show();
    window.activateWindow();
    // Shortcuts only fire for the active window, so without this wait the key presses below could
    // go nowhere and every count would be zero.
    QVERIFY(QTest::qWaitForWindowActive(&window));

    const struct {
      const char* keys;
      Command command;
    } table[] = {
        {"F1", Command::kHelpContent},
        {"F2", Command::kRenameFile},
        {"F3", Command::kCut},
        {"Shift+F3", Command::kCutSelected},
        {"Ctrl+F3", Command::kCutSection},
        {"F4", Command::kJoin},
        {"Shift+F4", Command::kJoinSelected},
        {"Ctrl+F4", Command::kJoinByGroups},
        {"F5", Command::kRefreshTree},
        {"F6", Command::kAddFiles},
        {"F7", Command::kAddFolder},
        {"F8", Command::kAddFolderWithSubfolders},
        {"F9", Command::kAddCueFiles},
        {"F10", Command::kShowHideFolderTree},
        {"F11", Command::kShowHideControlPanel},
        {"F12", Command::kOptimizeColumnWidth},
        {"Del", Command::kRemoveSelected},
        {"Shift+Del", Command::kDeleteFiles},
        {"Ctrl+A", Command::kSelectAll},
        {"Ctrl+C", Command::kCopy},
        {"Ctrl+V", Command::kPaste},
        {"Ctrl+Up", Command::kMoveUp},
        {"Ctrl+Down", Command::kMoveDown},
        {"Ctrl+Shift+Up", Command::kMoveToTop},
        {"Ctrl+Shift+Down", Command::kMoveToBottom},
    };
    // The spy is cleared for each row, so the count covers one key alone; a key bound to no
    // command gives zero and a key that emits twice gives two, and both fail with the key text as
    // message.
    for (const auto& row : table) {
      requested.clear();
      QTest::keySequence(&window, QKeySequence(QString::fromUtf8(row.keys)));
      QVERIFY2(requested.count() == 1, row.keys);
      // requested[0][0] is the first argument of the first emission, converted back to the Command
      // it carried.
      QCOMPARE(requested[0][0].value<Command>(), row.command);
    }
  }

  void LayoutRoundTripAndDefaults() {
    test::TempDir folder;
    const QString path = QString::fromStdString((folder.path() / kLayoutFileName).string());

    // Missing and garbage files give the defaults.
    const WindowLayout defaults = DefaultWindowLayout();
    // The defaults hold one entry per list column, a first column 150 wide, and a hidden group
    // column.
    QCOMPARE(defaults.columns.size(), std::size_t{kListColumnCount});
    QCOMPARE(defaults.columns[0].width, 150);
    QVERIFY(!defaults.columns[static_cast<int>(ListColumn::kGroup)].visible);
    // The first array is null and stands for a missing file. The second gives its length of 16
    // explicitly so the leading NUL byte does not cut it short. The third is well-formed INI whose
    // values are all out of range or unparsable. Each must load as the defaults.
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("\x00\xff\x13garbage[[[\n=\n", 16),
          QByteArray("[FileList]\nColumn=1,2,x\nSortEx=99,1\nShowLeftTree=maybe\n"
                     "GroupColumn=-7\n")}) {
      QFile file(path);
      // Only the default-constructed QByteArray is null; the other two always hold bytes and are
      // written out.
      if (bytes.isNull()) {
        file.remove();
      } else {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        file.close();
      }
      const WindowLayout loaded = LoadWindowLayout(path);
      QCOMPARE(loaded.columns.size(), defaults.columns.size());
      for (std::size_t i = 0; i < loaded.columns.size(); ++i) {
        QCOMPARE(loaded.columns[i].visible, defaults.columns[i].visible);
        QCOMPARE(loaded.columns[i].width, defaults.columns[i].width);
      }
      // Only the key lists are compared, since the whole sort key objects are not compared
      // directly.
      QVERIFY(loaded.sortKeys.keys() == defaults.sortKeys.keys());
      QCOMPARE(loaded.showTree, true);
      // An unreadable or out-of-range group column such as -7 must come back as 255, the default
      // this test expects.
      QCOMPARE(loaded.groupColumn, 255);
      QVERIFY(loaded.geometry.isEmpty());
    }

    // What the window shows goes to the file and comes back.
    test::TempDir settings;
    // The second half goes through the window: the layout is applied, read back as the window
    // shows it, saved, then loaded again.
    CMainWindow window(settings.path());
    window.show();
    WindowLayout layout = DefaultWindowLayout();
    // Column 2 becomes hidden at width 65, and column 4 keeps its visibility but gets width 222.
    layout.columns[2] = {false, 65};
    layout.columns[4].width = 222;
    layout.sortKeys = CSortKeys({{ListColumn::kArtist, false}, {ListColumn::kName, false}});
    layout.showTree = false;
    // Grouping by album while the sort keys name artist first is what makes the check below
    // meaningful: the loaded keys must start with album, so the saved keys are the list's own
    // rather than the ones passed in.
    layout.groupColumn = static_cast<int>(ListColumn::kAlbum);
    window.ApplyLayout(layout);
    const WindowLayout shown = window.CurrentLayout();
    QVERIFY(SaveWindowLayout(path, shown));
    const WindowLayout loaded = LoadWindowLayout(path);
    QCOMPARE(loaded.columns[2].visible, false);
    QCOMPARE(loaded.columns[4].width, 222);
    QVERIFY(loaded.sortKeys.keys() == window.list().sortKeys().keys());
    QCOMPARE(loaded.sortKeys.keys().front().column, ListColumn::kAlbum);  // grouped: first
    QCOMPARE(loaded.showTree, false);
    QCOMPARE(loaded.groupColumn, static_cast<int>(ListColumn::kAlbum));
    // show() gives the window a geometry, so the saved geometry is non-empty and must survive the
    // file unchanged.
    QCOMPARE(loaded.geometry, shown.geometry);
    QVERIFY(!loaded.geometry.isEmpty());
  }

  void PasteDropAndCopyCarryFileLists() {
    test::TempDir settings;
    test::TempDir work;
    const fs::path files = MakeFiles(work.path() / "music");
    CMainWindow window(settings.path());
    window.show();

    // The clipboard takes ownership of the QMimeData passed to setMimeData, so it is allocated
    // with new and never deleted here.
    auto* clip = new QMimeData;
    clip->setUrls({QUrl::fromLocalFile(QString::fromStdString((files / "a.mp3").string()))});
    QApplication::clipboard()->setMimeData(clip);
    // The command is run directly, so the paste does not depend on keyboard focus.
    window.RunCommand(Command::kPaste);
    QVERIFY(WaitForLoad(window, 1));

    QMimeData drop;
    drop.setUrls({QUrl::fromLocalFile(QString::fromStdString(files.string()))});
    // Row and column -1 with an invalid parent is a drop onto no particular row; dropMimeData
    // takes a const pointer, so a stack object is enough.
    window.listModel()->dropMimeData(&drop, Qt::CopyAction, -1, -1, {});
    QVERIFY(WaitForLoad(window, 4));  // the folder's three files join the pasted one

    window.RunCommand(Command::kSelectAll);
    QCOMPARE(window.SelectedRows().size(), std::size_t{4});
    window.RunCommand(Command::kCopy);
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    QVERIFY(copied);
    QCOMPARE(copied->urls().size(), 3);  // a.mp3 twice in the list, once on the clipboard
    const QByteArray gnome = copied->data(QStringLiteral("x-special/gnome-copied-files"));
    QVERIFY(gnome.startsWith("copy\nfile://"));
    QCOMPARE(gnome.count('\n'), 3);
  }

  void MovesAreOffWhileGrouped() {
    test::TempDir settings;
    test::TempDir work;
    const fs::path files = MakeFiles(work.path() / "music");
    CMainWindow window(settings.path());
    window.show();
    window.LoadPaths({QString::fromStdString(files.string())});
    QVERIFY(WaitForLoad(window, 3));

    // With three rows and no grouping the move commands are available.
    QVERIFY(window.action(Command::kMoveDown)->isEnabled());
    // Triggering the menu action is the path a user takes; it must switch the model to grouped and
    // disable the move actions.
    window.groupingAction(GroupingCommandId::kGroupByType)->trigger();
    QVERIFY(window.listModel()->grouped());
    QVERIFY(!window.action(Command::kMoveDown)->isEnabled());
    const std::vector<CListEntry> before = window.list().Entries();
    // The list row is mapped to a model index through the model rather than used as a view row, so
    // the selection targets the first list entry while grouped.
    window.listView()->selectionModel()->select(
        window.listModel()->IndexOfListRow(0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    // RunCommand is called even though the action is disabled, so the check below proves the
    // command itself refuses to move entries while grouped, not just the menu.
    window.RunCommand(Command::kMoveDown);
    QCOMPARE(window.list().Entries()[0].name, before[0].name);

    // Once grouping is off, the same selection and command swap the first entry down to index 1.
    window.groupingAction(GroupingCommandId::kDisableGrouping)->trigger();
    QVERIFY(!window.listModel()->grouped());
    QVERIFY(window.action(Command::kMoveDown)->isEnabled());
    window.listView()->selectionModel()->select(
        window.listModel()->IndexOfListRow(0),
        QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    window.RunCommand(Command::kMoveDown);
    QCOMPARE(window.list().Entries()[1].name, before[0].name);
    QCOMPARE(window.SelectedRows(), std::vector<std::size_t>{1});  // the selection moved along
  }

  // The runtime folder the sockets lie in: the test's own, and one whose path is too long
  // for a socket name (deep clones, long home folders), where the name moves to the
  // abstract namespace.
  void ASecondStartHandsItsPathsToTheFirst_data() {
    QTest::addColumn<int>("runtimeLength");
    QTest::newRow("short runtime folder") << 0;
    // A Unix socket path is limited to the 108 bytes of sun_path, so a 150-byte folder plus the
    // socket name cannot fit, and the single instance has to use an abstract name.
    QTest::newRow("runtime folder of 150 bytes") << 150;
  }

  void ASecondStartHandsItsPathsToTheFirst() {
    QFETCH(int, runtimeLength);
    test::TempDir settings;
    test::TempDir work;
    const fs::path files = MakeFiles(work.path() / "music");
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    // The guard restores the variable on every exit from the function, including an early return
    // from a failed QVERIFY or QCOMPARE, so later cases see the original runtime folder.
    const auto restoreRuntime = qScopeGuard([&] { qputenv("XDG_RUNTIME_DIR", savedRuntime); });
    if (runtimeLength > 0) {
      const std::string base = (work.path() / "runtime-").string();
      // The folder name is padded with 'r' to exactly runtimeLength bytes, for example a 40-byte
      // base gets 110 'r's; this needs a base shorter than 150 bytes.
      const fs::path runtime = base + std::string(runtimeLength - base.size(), 'r');
      QCOMPARE(int(runtime.string().size()), runtimeLength);
      fs::create_directory(runtime);
      // Replacing the permissions with owner_all gives mode 0700, the owner-only access the XDG
      // base directory rules ask of a runtime folder.
      fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
      qputenv("XDG_RUNTIME_DIR", QByteArray::fromStdString(runtime.string()));
    }
    // This test process claims the instance first, so the program started below finds the name
    // already taken.
    CSingleInstance first(QStringLiteral("sundrel"));
    QVERIFY(first.Claim({}));
    // An abstract name must be used exactly when the long runtime folder is in effect.
    QCOMPARE(first.usesAbstractName(), runtimeLength > 0);
    CMainWindow window(settings.path());
    window.show();
    // Paths sent by the second start arrive through PathsReceived and are loaded into this
    // window's list.
    connect(&first, &CSingleInstance::PathsReceived, &window, &CMainWindow::LoadPaths);

    QProcess second;
    // The child inherits this process's environment, including the XDG_RUNTIME_DIR changed above,
    // so both look for the socket in the same folder.
    second.start(QStringLiteral(SUNDREL_PROGRAM),
                 {QString::fromStdString((files / "b.mp3").string())});
    // The second start opens no window of its own and ends at once.
    QVERIFY(QTest::qWaitFor([&] { return second.state() == QProcess::NotRunning; }, 10000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    QVERIFY(WaitForLoad(window, 1));
    // The one loaded entry must be the file named on the second start's command line.
    QCOMPARE(window.list().Entries()[0].name, std::string("b.mp3"));
  }

  // Logging out, `kill` and a closed terminal end the program through its closing sequence:
  // the settings and the layout are written, as when the window is closed.
  void ATerminationSignalSavesBeforeTheProgramEnds_data() {
    QTest::addColumn<int>("signalNumber");
    QTest::newRow("SIGTERM") << int(SIGTERM);
    QTest::newRow("SIGHUP") << int(SIGHUP);
    QTest::newRow("SIGINT") << int(SIGINT);
  }

  // The program runs as a separate process, with its configuration and runtime folders inside a
  // temporary home, so its files can be checked after it ends.
  void ATerminationSignalSavesBeforeTheProgramEnds() {
    QFETCH(int, signalNumber);
    test::TempDir home;
    const fs::path runtime = home / "run";
    fs::create_directory(runtime);
    fs::permissions(runtime, fs::perms::owner_all, fs::perm_options::replace);
    const fs::path settingsFolder = home / "config" / "Sundrel";
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", QString::fromStdString((home / "config").string()));
    environment.insert("XDG_RUNTIME_DIR", QString::fromStdString(runtime.string()));
    // The offscreen platform lets the program create its window without any display.
    environment.insert("QT_QPA_PLATFORM", "offscreen");
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(SUNDREL_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    // The socket appears once the program runs; the signal may come before its event loop
    // does and is handled when it starts.
    QVERIFY(QTest::qWaitFor([&] { return fs::exists(runtime / "sundrel.socket"); }, 10000));
    // The layout file is absent before the signal, so its presence afterwards shows the closing
    // sequence wrote it.
    QVERIFY(!fs::exists(settingsFolder / "Layout.ini"));
    // kill returns 0 when the signal was delivered to the process.
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signalNumber), 0);
    QVERIFY(program.waitForFinished(10000));
    // QProcess reports a process ended by a signal as a crash, so a normal exit with code 0 shows
    // the program caught the signal and quit through its own closing path.
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY(fs::exists(settingsFolder / "Layout.ini"));
    QVERIFY(fs::exists(settingsFolder / "Config.ini"));
  }

  void TheLastFolderIsSelectedExpandedAndShown() {
    test::TempDir settings;
    test::TempDir folders;
    // The folder "four" gives "three" a subfolder, so "three" has something to expand.
    const fs::path deep = folders / "one" / "two" / "three";
    fs::create_directories(deep / "four");
    CMainWindow window(settings.path());
    // The last folder is set before Start, which is when the tree is expected to go to it.
    window.settings().lastFolder = deep.string();
    window.Start({});
    QTreeView* tree = window.folderTree();
    const QString wanted = QString::fromStdString(deep.string());
    // QFileSystemModel fills its tree in the background, so this polls until the current index is
    // the deep folder, expanded, and scrolled so that its centre lies inside the viewport.
    QVERIFY(QTest::qWaitFor(
        [&] {
          const QModelIndex current = tree->currentIndex();
          return current.isValid() && current.data(QFileSystemModel::FilePathRole) == wanted &&
                 tree->isExpanded(current) && tree->visualRect(current).isValid() &&
                 tree->viewport()->rect().contains(tree->visualRect(current).center());
        },
        10000));
    // Reaching the deep folder requires every folder above it to be expanded as well.
    for (QModelIndex above = tree->currentIndex().parent(); above.isValid(); above = above.parent())
      QVERIFY(tree->isExpanded(above));
    // The deep folder holds no audio files, so once loading has ended the list stays empty.
    QVERIFY(WaitForLoad(window, 0));
  }

  void ExitIsGreyedWhileFilesLoad() {
    test::TempDir settings;
    test::TempDir folder;
    const fs::path files = MakeFiles(folder / "in");
    CMainWindow window(settings.path());
    QList<bool> busy;  // what the task bar entry is told
    // The callback records each state the window reports, so the check below can count the calls.
    window.SetLoadingIndicator([&busy](bool loading) { busy << loading; });
    QAction* exit = window.action(Command::kExit);
    QVERIFY(exit->isEnabled());
    bool greyedDuringLoad = false;
    // rowsInserted fires while the load is still running; the OR keeps the flag true once Exit has
    // been seen disabled at any insertion.
    QObject::connect(window.listModel(), &QAbstractItemModel::rowsInserted, &window,
                     [&] { greyedDuringLoad = greyedDuringLoad || !exit->isEnabled(); });
    window.LoadPaths({QString::fromStdString(files.string())});
    QVERIFY(WaitForLoad(window, 3));
    QVERIFY(greyedDuringLoad);
    QVERIFY(exit->isEnabled());
    // The indicator must be told exactly twice, busy at the start and idle at the end, not once
    // per file.
    QCOMPARE(busy, QList<bool>({true, false}));
    // The desktop's key to quit works as Exit does.
    QCOMPARE(exit->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
  }

  void GroupingLimitsChangeTheMenuTexts() {
    test::TempDir settings;
    CMainWindow window(settings.path());
    window.settings().groupFileCount = 17;
    // The key names the changed setting, and the window is expected to rebuild the grouping texts
    // from the record at that point.
    window.ApplySettingChanged(QStringLiteral("GrpCount"));
    bool found = false;
    for (const GroupingCommand& command : GroupingCommands()) {
      // Each action's text must match what GroupingMenuText builds from the same settings, and at
      // least one of those texts must carry the new limit of 17.
      const QString expected =
          QString::fromStdString(GroupingMenuText(command.id, false, window.settings()));
      QCOMPARE(window.groupingAction(command.id)->text(), expected);
      found = found || expected.contains(QLatin1String("17"));
    }
    QVERIFY(found);  // "Group By Count:  17"
  }

  void AResetKeepsTheGroupingTheListShows() {
    test::TempDir settings;
    test::TempDir folder;
    const fs::path files = MakeFiles(folder / "in");
    CMainWindow window(settings.path());
    window.LoadPaths({QString::fromStdString(files.string())});
    QVERIFY(WaitForLoad(window, 3));
    window.groupingAction(GroupingCommandId::kGroupByCount)->trigger();
    QVERIFY(window.grouping().grouped());
    // Grouping by count stores mode 1 in the settings record.
    QCOMPARE(window.settings().groupingMode, std::int8_t{1});
    // What "Reset" leaves in the record: every value at its default.
    window.settings() = CSettings{};
    window.settings().autoFitColumns = true;
    window.ApplyOptionsReset();
    QCOMPARE(window.settings().groupingMode, std::int8_t{1});
    QVERIFY(window.grouping().grouped());
    QVERIFY(window.groupingAction(GroupingCommandId::kGroupByCount)->isChecked());
    QVERIFY(window.action(Command::kAlwaysOptimizeColumnWidth)->isChecked());
  }

  void AboutShowsTheVersionAndTheLinks() {
    test::TempDir settings;
    CMainWindow window(settings.path());
    QString text;
    QString links;
    // The About box runs a modal loop, so RunCommand does not return until it closes; this
    // zero-delay timer fires inside that loop, waits for the modal box, copies its texts and
    // accepts it. If no box appears within 5 seconds the texts stay empty and the checks below
    // fail.
    QTimer::singleShot(0, &window, [&] {
      if (!QTest::qWaitFor([] { return QApplication::activeModalWidget() != nullptr; }, 5000))
        return;
      if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        text = box->text();
        links = box->informativeText();
        box->accept();
      }
    });
    window.RunCommand(Command::kAbout);
    QVERIFY2(text.contains(QStringLiteral("Sundrel ")), qPrintable(text));
    // The main text must hold a dotted number such as 1.4.
    QVERIFY(text.contains(QRegularExpression(QStringLiteral("\\d+\\.\\d+"))));
    QVERIFY2(links.contains(QStringLiteral(">Homepage</a>")), qPrintable(links));
    QVERIFY2(links.contains(QStringLiteral(">Support</a>")), qPrintable(links));

    // Also from the menu of the toolbar and menu bar.
    std::unique_ptr<QMenu> menu(window.createPopupMenu());
    QVERIFY(menu);
    const QList<QAction*> items = menu->actions();
    // The text includes the ampersand that marks the menu's keyboard accelerator.
    QVERIFY(std::any_of(items.begin(), items.end(),
                        [](QAction* item) { return item->text() == QStringLiteral("&About"); }));
  }

  void ToolbarIconsFillTheirButtons() {
    test::TempDir settings;
    CMainWindow window(settings.path());
    for (Command c : {Command::kAddFiles, Command::kAddFolder, Command::kAddFolderWithSubfolders,
                      Command::kAddCueFiles, Command::kCut, Command::kJoin, Command::kHomepage,
                      Command::kHelpContent, Command::kAbout}) {
      const QIcon icon = window.action(c)->icon();
      QVERIFY(!icon.isNull());
      // actualSize never exceeds the size asked for, so a result of at least 32 at 48 by 48 shows
      // the icon offers a large enough image; the action's text names the one that fails.
      QVERIFY2(icon.actualSize(QSize(48, 48)).width() >= 32, qPrintable(window.action(c)->text()));
    }
  }

  void VersionAndHelpNeedNoDisplay() {
    for (const QString& option : {QStringLiteral("--version"), QStringLiteral("--help")}) {
      QProcess program;
      QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
      // With no platform and no display variables a window could not be opened, so these two
      // options must be handled and the program must exit with code 0 and print its name without
      // one.
      environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
      environment.remove(QStringLiteral("DISPLAY"));
      environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
      program.setProcessEnvironment(environment);
      program.start(QStringLiteral(SUNDREL_PROGRAM), {option});
      QVERIFY(program.waitForFinished(10000));
      QCOMPARE(program.exitCode(), 0);
      QVERIFY(program.readAllStandardOutput().contains("sundrel"));
    }
  }
};

}  // namespace sundrel::gui

QTEST_MAIN(sundrel::gui::MainWindowTest)
#include "main_window_test.moc"
