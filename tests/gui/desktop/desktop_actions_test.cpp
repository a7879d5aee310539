// The after-done actions, keep-awake and taskbar progress against python-dbusmock services
// (logind on a private system bus; the screen saver, the session managers and a taskbar
// listener on a private session bus).
#include <unistd.h>

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <cstdio>
#include <memory>

#include "app/jobs/settings.h"
#include "app/shell/after_done.h"
#include "gui/desktop/countdown_box.h"
#include "gui/desktop/desktop_after_done.h"
#include "gui/desktop/taskbar_progress.h"
#include "tests/gui/desktop/private_buses.h"

using sundrel::CSettings;
using sundrel::TaskbarState;
using sundrel::desktop::CCountdownBox;
using sundrel::desktop::CDesktopAfterDonePort;
using sundrel::desktop::CLauncherEntryProgress;
using sundrel::desktop::DesktopAfterDoneOptions;
using sundrel::desktop::ISoundPlayer;
using sundrel::test::CDBusMock;
using sundrel::test::MockCall;

namespace {

// Interface that the logind mock serves for all queries and power actions, including the
// GetSessionByPID method added in initTestCase.
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
// Job text the port hands on as the reason of both keep-awake requests;
// keepAwakeIsWithdrawnOnEveryPath checks it in the logind inhibitor and in the screen-saver
// Inhibit call.
constexpr const char* kJobText = "Cutting 3 files";

// Sound player given to every port so that no test plays a sound; Play reports failure and Playing
// is always false.
class CSilentPlayer : public ISoundPlayer {
 public:
  bool Play(const char*) override { return false; }
  bool Playing() override { return false; }
  void Stop() override {}
};

// Counts the confirmation boxes that appear, and answers them when told to.
class CBoxWatcher : public QObject {
 public:
  int shown = 0;
  std::function<void(CCountdownBox&)> onShown;

  // A Show event of any CCountdownBox in the application counts as one box shown. The handler is
  // queued with a zero-length timer, so it runs from the event loop after the box is fully shown.
  // The QPointer skips it if the box is gone by then. Returning false lets every event through
  // unchanged.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) {
      if (auto* box = qobject_cast<CCountdownBox*>(watched)) {
        ++shown;
        if (onShown) {
          QPointer<CCountdownBox> guarded(box);
          QTimer::singleShot(0, box, [this, guarded] {
            if (guarded)
              onShown(*guarded);
          });
        }
      }
    }
    return false;
  }
};

// Redirects standard error into a file while it lives.
class CStderrCapture {
 public:
  // Flushing first sends text already buffered to the real stderr. The saved duplicate lets
  // Restore put descriptor 2 back later.
  CStderrCapture() {
    std::fflush(stderr);
    saved_ = dup(STDERR_FILENO);
    file_.open();
    dup2(file_.handle(), STDERR_FILENO);
  }
  ~CStderrCapture() { Restore(); }
  // Restoring before reading flushes whatever the code under test buffered into the file, then
  // reads it from the start.
  QString Text() {
    Restore();
    file_.seek(0);
    return QString::fromUtf8(file_.readAll());
  }

 private:
  // A saved_ of -1 marks stderr as already restored, so Text and the destructor can both call this
  // and only the first call acts.
  void Restore() {
    if (saved_ < 0)
      return;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
  }
  QTemporaryFile file_;
  int saved_ = -1;
};

// Action codes, as the data rows use them: 0 do nothing, 1 kill progress window, 2 terminate the
// application, 3 lock, 4 log off, 5 stand by, 6 hibernate, 7 restart, 8 shutdown. One flag sets
// both keep-awake settings.
CSettings SettingsFor(int act, bool countdown, bool keepAwake = false) {
  CSettings settings;
  settings.afterDoneAction = static_cast<std::int16_t>(act);
  settings.countdownBeforeAction = countdown;
  settings.keepDisplayOn = keepAwake;
  settings.keepSystemAwake = keepAwake;
  return settings;
}

QStringList MethodNames(const QList<MockCall>& calls) {
  QStringList names;
  for (const MockCall& call : calls)
    names << call.method;
  return names;
}

class CSignalCollector : public QObject {
  Q_OBJECT

 public:
  QList<QDBusMessage> messages;

 public slots:
  void Collect(const QDBusMessage& message) { messages << message; }
};

}  // namespace

class DesktopActionsTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  void eachActionReachesItsMethod_data();
  void eachActionReachesItsMethod();
  void actionsThatAreNoPowerActionsCallNothing_data();
  void actionsThatAreNoPowerActionsCallNothing();
  void cancelledJobCallsNothing();
  void mainWindowHidesAndComesBack();
  void logOffGoesToTheDesktopsSessionManager_data();
  void logOffGoesToTheDesktopsSessionManager();
  void refusedPowerActionDoesNothingButSaySo();
  void countdownConfirmsWhenItRunsOut();
  void clickStopsTheCountdownAndCancelSkipsTheAction();
  void keepAwakeIsWithdrawnOnEveryPath_data();
  void keepAwakeIsWithdrawnOnEveryPath();
  void taskbarProgressReachesAListener();

 private:
  std::unique_ptr<CDesktopAfterDonePort> MakePort(
      int countdownSeconds = 60, std::chrono::milliseconds tick = std::chrono::seconds(1)) {
    DesktopAfterDoneOptions options;
    options.countdownSeconds = countdownSeconds;
    options.countdownTick = tick;
    options.soundPlayer = std::make_unique<CSilentPlayer>();
    return std::make_unique<CDesktopAfterDonePort>(&mainWindow_, kJobText, std::move(options));
  }
  // Drops the Can* permission queries and the session lookup, so only the action calls themselves
  // are compared.
  QList<MockCall> LogindCallsExceptQueries() const {
    QList<MockCall> calls;
    for (const MockCall& call : logind_->Calls()) {
      if (!call.method.startsWith("Can") && call.method != "GetSessionByPID")
        calls << call;
    }
    return calls;
  }
  // What, who, why and mode of each inhibitor logind holds.
  static QList<QStringList> Inhibitors() {
    // Each reply entry is a structure of four strings and two unsigned ints; the uid and pid are
    // read only to move past them. A failed call returns a one-item list instead of an empty one,
    // so a test that expects no inhibitors fails rather than passes.
    const QDBusMessage reply = QDBusConnection::systemBus().call(QDBusMessage::createMethodCall(
        "org.freedesktop.login1", "/org/freedesktop/login1", kLogindManager, "ListInhibitors"));
    QList<QStringList> inhibitors;
    if (reply.type() != QDBusMessage::ReplyMessage)
      return {QStringList{"no answer"}};
    const QDBusArgument list = reply.arguments().first().value<QDBusArgument>();
    list.beginArray();
    while (!list.atEnd()) {
      QString what, who, why, mode;
      uint uid = 0, pid = 0;
      list.beginStructure();
      list >> what >> who >> why >> mode >> uid >> pid;
      list.endStructure();
      inhibitors << QStringList{what, who, why, mode};
    }
    list.endArray();
    return inhibitors;
  }

  std::unique_ptr<CDBusMock> logind_;
  std::unique_ptr<CDBusMock> screenSaver_;
  QWidget mainWindow_;
  CBoxWatcher boxes_;
};

void DesktopActionsTest::initTestCase() {
  QVERIFY(QDBusConnection::systemBus().isConnected());
  QVERIFY(QDBusConnection::sessionBus().isConnected());
  // The logind mock lives for the whole test case; init only clears its recorded calls between
  // tests.
  logind_ = std::make_unique<CDBusMock>(QDBusConnection::systemBus(), "org.freedesktop.login1",
                                        "/org/freedesktop/login1");
  QVERIFY(logind_->Start({"--template", "logind"}));
  // The template knows no GetSessionByPID; logind escapes the id in the path ("_32" is "2").
  logind_->AddMethod(kLogindManager, "GetSessionByPID", "u", "o",
                     "ret = '/org/freedesktop/login1/session/_32'");
  screenSaver_ = std::make_unique<CDBusMock>(
      QDBusConnection::sessionBus(), "org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver");
  QVERIFY(screenSaver_->Start({"org.freedesktop.ScreenSaver", "/org/freedesktop/ScreenSaver",
                               "org.freedesktop.ScreenSaver"}));
  // Inhibit always returns cookie 7, which keepAwakeIsWithdrawnOnEveryPath expects back as the
  // argument of UnInhibit.
  screenSaver_->AddMethod("org.freedesktop.ScreenSaver", "Inhibit", "ss", "u", "ret = 7");
  screenSaver_->AddMethod("org.freedesktop.ScreenSaver", "UnInhibit", "u", "", "");
  // Installed on the application, so every CCountdownBox that any port shows passes through the
  // watcher.
  qApp->installEventFilter(&boxes_);
}

// The window is shown again because terminating the application and HideMainWindow leave it
// hidden, and later tests check that it is visible.
void DesktopActionsTest::init() {
  logind_->ClearCalls();
  screenSaver_->ClearCalls();
  boxes_.shown = 0;
  boxes_.onShown = nullptr;
  mainWindow_.show();
}

void DesktopActionsTest::cleanup() {
  mainWindow_.hide();
}

void DesktopActionsTest::eachActionReachesItsMethod_data() {
  QTest::addColumn<int>("act");
  QTest::addColumn<bool>("countdown");
  QTest::addColumn<QString>("method");
  QTest::addColumn<QVariantList>("args");
  QTest::addColumn<QString>("query");
  // Lock never asks, whatever "Countdown" says.
  QTest::newRow("lock") << 3 << true << "LockSession" << QVariantList{QString("2")} << "";
  QTest::newRow("log off without a session manager")
      << 4 << false << "TerminateSession" << QVariantList{QString("2")} << "";
  QTest::newRow("stand by") << 5 << false << "Suspend" << QVariantList{true} << "CanSuspend";
  QTest::newRow("hibernate") << 6 << false << "Hibernate" << QVariantList{true} << "CanHibernate";
  QTest::newRow("restart") << 7 << false << "Reboot" << QVariantList{true} << "CanReboot";
  QTest::newRow("shutdown") << 8 << false << "PowerOff" << QVariantList{true} << "CanPowerOff";
}

void DesktopActionsTest::eachActionReachesItsMethod() {
  QFETCH(int, act);
  QFETCH(bool, countdown);
  QFETCH(QString, method);
  QFETCH(QVariantList, args);
  QFETCH(QString, query);
  auto port = MakePort();
  sundrel::RunAfterDoneAction(false, SettingsFor(act, countdown), *port);
  // QTRY_COMPARE polls, because the mock records calls that reach it over the bus after
  // RunAfterDoneAction has returned.
  QTRY_COMPARE(MethodNames(LogindCallsExceptQueries()), QStringList{method});
  QCOMPARE(LogindCallsExceptQueries().first().args, args);
  if (!query.isEmpty()) {
    const QStringList all = MethodNames(logind_->Calls());
    // The query must be recorded, and recorded before the action, so no power action is sent
    // without asking first.
    QVERIFY2(all.indexOf(query) >= 0 && all.indexOf(query) < all.indexOf(method),
             qPrintable(all.join(' ')));
  }
  QCOMPARE(boxes_.shown, 0);
  QVERIFY(mainWindow_.isVisible());
}

void DesktopActionsTest::actionsThatAreNoPowerActionsCallNothing_data() {
  QTest::addColumn<int>("act");
  QTest::addColumn<bool>("mainWindowVisible");
  QTest::newRow("do nothing") << 0 << true;
  QTest::newRow("kill progress window") << 1 << true;
  // Terminating the application hides the main window; the other two leave it as it is.
  QTest::newRow("terminate the application") << 2 << false;
}

void DesktopActionsTest::actionsThatAreNoPowerActionsCallNothing() {
  QFETCH(int, act);
  QFETCH(bool, mainWindowVisible);
  auto port = MakePort();
  sundrel::RunAfterDoneAction(false, SettingsFor(act, true), *port);
  QCOMPARE(mainWindow_.isVisible(), mainWindowVisible);
  // The mock answers in order, so a call sent before this question would be listed.
  QCOMPARE(MethodNames(logind_->Calls()), QStringList());
  QCOMPARE(boxes_.shown, 0);
}

void DesktopActionsTest::cancelledJobCallsNothing() {
  // One job for each action, all of them cancelled, with keep-awake requested first. No action may
  // run, and no box may appear.
  for (int act = 0; act <= sundrel::kActShutdown; ++act) {
    auto port = MakePort();
    const CSettings settings = SettingsFor(act, false, true);
    sundrel::RequestKeepAwake(settings, *port);
    sundrel::RunAfterDoneAction(true, settings, *port);
    QVERIFY(mainWindow_.isVisible());
  }
  // Only the keep-awake request was made and withdrawn, once per job.
  QStringList inhibitOnly;
  for (int act = 0; act <= sundrel::kActShutdown; ++act)
    inhibitOnly << "Inhibit";
  // Each job adds exactly one logind Inhibit, for nine actions if kActShutdown is 8, and nothing
  // else, not even a query.
  QCOMPARE(MethodNames(logind_->Calls()), inhibitOnly);
  QCOMPARE(boxes_.shown, 0);
  QCOMPARE(MethodNames(screenSaver_->Calls()).count("UnInhibit"), sundrel::kActShutdown + 1);
  // Polled, because logind lists an inhibitor until it sees its descriptor closed.
  QTRY_COMPARE(Inhibitors(), QList<QStringList>());
}

void DesktopActionsTest::mainWindowHidesAndComesBack() {
  auto port = MakePort();
  port->HideMainWindow();
  QVERIFY(!mainWindow_.isVisible());
  port->ShowMainWindow();
  QVERIFY(mainWindow_.isVisible());
}

void DesktopActionsTest::logOffGoesToTheDesktopsSessionManager_data() {
  QTest::addColumn<QString>("service");
  QTest::addColumn<QString>("path");
  QTest::addColumn<QString>("interface");
  QTest::addColumn<QString>("method");
  QTest::addColumn<QString>("inSignature");
  QTest::addColumn<QVariantList>("args");
  QTest::newRow("GNOME") << "org.gnome.SessionManager"
                         << "/org/gnome/SessionManager"
                         << "org.gnome.SessionManager"
                         << "Logout"
                         << "u" << QVariantList{QVariant::fromValue(uint(1))};
  QTest::newRow("Plasma 6") << "org.kde.Shutdown"
                            << "/Shutdown"
                            << "org.kde.Shutdown"
                            << "logout"
                            << "" << QVariantList{};
  QTest::newRow("Plasma 5") << "org.kde.ksmserver"
                            << "/KSMServer"
                            << "org.kde.KSMServerInterface"
                            << "logout"
                            << "iii" << QVariantList{0, 0, 0};
  QTest::newRow("Xfce") << "org.xfce.SessionManager"
                        << "/org/xfce/SessionManager"
                        << "org.xfce.Session.Manager"
                        << "Logout"
                        << "bb" << QVariantList{false, true};
}

void DesktopActionsTest::logOffGoesToTheDesktopsSessionManager() {
  QFETCH(QString, service);
  QFETCH(QString, path);
  QFETCH(QString, interface);
  QFETCH(QString, method);
  QFETCH(QString, inSignature);
  QFETCH(QVariantList, args);
  // The session manager mock is created for this row only. Stop at the end leaves the bus without
  // a session manager, so other log-off runs fall back to logind's TerminateSession.
  CDBusMock manager(QDBusConnection::sessionBus(), service, path);
  QVERIFY(manager.Start({service.toStdString(), path.toStdString(), interface.toStdString()}));
  manager.AddMethod(interface, method, inSignature, "", "");
  {
    // A one-second countdown of 10 ms ticks keeps a row short if a box appears. The port is
    // destroyed at the end of the inner scope, before logind is checked for calls.
    auto port = MakePort(1, std::chrono::milliseconds(10));
    sundrel::RunAfterDoneAction(false, SettingsFor(sundrel::kActLogOff, false), *port);
    QTRY_COMPARE(MethodNames(manager.Calls()), QStringList{method});
    QCOMPARE(manager.Calls().first().args, args);
  }
  // When a session manager answers, log off must not go to logind as well.
  QCOMPARE(MethodNames(LogindCallsExceptQueries()), QStringList());
  manager.Stop();
}

void DesktopActionsTest::refusedPowerActionDoesNothingButSaySo() {
  // A logind answer of 'na' must stop hibernation after the query alone, with a single error line
  // that names the action.
  logind_->AddMethod(kLogindManager, "CanHibernate", "", "s", "ret = 'na'");
  QString errors;
  {
    CStderrCapture capture;
    auto port = MakePort();
    sundrel::RunAfterDoneAction(false, SettingsFor(sundrel::kActHibernate, false), *port);
    errors = capture.Text();
  }
  // 'yes' is put back before the checks, so a failed QCOMPARE cannot leave later tests with
  // hibernation refused.
  logind_->AddMethod(kLogindManager, "CanHibernate", "", "s", "ret = 'yes'");
  QCOMPARE(MethodNames(logind_->Calls()), QStringList{"CanHibernate"});
  QCOMPARE(errors.count('\n'), 1);
  QVERIFY2(errors.contains("hibernate"), qPrintable(errors));
}

void DesktopActionsTest::countdownConfirmsWhenItRunsOut() {
  QStringList buttonTexts;
  QString question;
  // The sampler is parented to the box and dies with it. Every 5 ms it records each new OK label,
  // so 150 ms ticks are each seen at least once.
  boxes_.onShown = [&](CCountdownBox& box) {
    question = box.text();
    buttonTexts << box.okButton()->text();
    QVERIFY(box.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QCOMPARE(box.windowTitle(), QString("Confirmation"));
    QTimer* sampler = new QTimer(&box);
    connect(sampler, &QTimer::timeout, &box, [&buttonTexts, &box] {
      if (buttonTexts.last() != box.okButton()->text())
        buttonTexts << box.okButton()->text();
    });
    sampler->start(5);
  };
  auto port = MakePort(3, std::chrono::milliseconds(150));
  // Returns only after the box is closed, which is why the box count and the labels can be checked
  // straight after.
  sundrel::RunAfterDoneAction(false, SettingsFor(sundrel::kActShutdown, true), *port);
  QCOMPARE(boxes_.shown, 1);
  QCOMPARE(question, QString("Shutdown the Computer, Continue?"));
  // Three seconds are counted down, one label per tick; once the count runs out, the box confirms
  // itself and PowerOff follows.
  QCOMPARE(buttonTexts, (QStringList{"OK = 3", "OK = 2", "OK = 1"}));
  QTRY_COMPARE(MethodNames(LogindCallsExceptQueries()), QStringList{"PowerOff"});
}

void DesktopActionsTest::clickStopsTheCountdownAndCancelSkipsTheAction() {
  bool stoppedByClick = false;
  boxes_.onShown = [&](CCountdownBox& box) {
    QLabel* label = box.findChild<QLabel*>("qt_msgbox_label");
    QVERIFY(label);
    // A click on the message label stops the count, and the button then reads plain "OK".
    QTest::mouseClick(label, Qt::LeftButton);
    stoppedByClick = !box.counting() && box.okButton()->text() == "OK";
    // Well past the count's end: the box still waits for the user.
    QTimer::singleShot(300, &box, [&box] {
      QVERIFY(box.isVisible());
      box.button(QMessageBox::Cancel)->click();
    });
  };
  auto port = MakePort(2, std::chrono::milliseconds(20));
  sundrel::RunAfterDoneAction(false, SettingsFor(sundrel::kActRestart, true), *port);
  QCOMPARE(boxes_.shown, 1);
  QVERIFY(stoppedByClick);
  // After Cancel, logind is never called, not even with the CanReboot query.
  QCOMPARE(MethodNames(logind_->Calls()), QStringList());
}

void DesktopActionsTest::keepAwakeIsWithdrawnOnEveryPath_data() {
  QTest::addColumn<int>("path");
  QTest::newRow("job done") << 0;
  QTest::newRow("job cancelled") << 1;
  QTest::newRow("program closed") << 2;
}

void DesktopActionsTest::keepAwakeIsWithdrawnOnEveryPath() {
  QFETCH(int, path);
  // The logind inhibitor is held as one open descriptor, so the process count of open descriptors
  // shows when it is taken and when it is released.
  const int descriptorsBefore = sundrel::test::OpenDescriptorCount();
  const CSettings settings = SettingsFor(sundrel::kActDoNothing, false, true);
  auto port = MakePort();
  sundrel::RequestKeepAwake(settings, *port);
  QVERIFY(port->keepAwake().holdsSleepInhibitor());
  QCOMPARE(sundrel::test::OpenDescriptorCount(), descriptorsBefore + 1);
  // What, who, why and mode, as Inhibitors returns them for the one lock taken.
  const QList<QStringList> held{QStringList{"sleep:idle", "Sundrel", kJobText, "block"}};
  QCOMPARE(Inhibitors(), held);
  const QList<MockCall> inhibit = screenSaver_->CallsOf("Inhibit");
  QCOMPARE(inhibit.size(), 1);
  QCOMPARE(inhibit.first().args, (QVariantList{"Sundrel", kJobText}));

  // Path 2 destroys the port without running any after-done action; paths 0 and 1 run the action
  // for a done job and a cancelled one.
  if (path == 2)
    port.reset();
  else
    sundrel::RunAfterDoneAction(path == 1, settings, *port);

  // The descriptor must be closed at once, while logind's list and the screen saver's UnInhibit,
  // which carries cookie 7, are polled because they arrive over the bus.
  QCOMPARE(sundrel::test::OpenDescriptorCount(), descriptorsBefore);
  QTRY_COMPARE(Inhibitors(), QList<QStringList>());
  QTRY_COMPARE(screenSaver_->CallsOf("UnInhibit").size(), 1);
  QCOMPARE(screenSaver_->CallsOf("UnInhibit").first().args,
           QVariantList{QVariant::fromValue(uint(7))});
}

void DesktopActionsTest::taskbarProgressReachesAListener() {
  // A second connection, as a dock would have: the bus itself must carry the signal.
  QDBusConnection listener = QDBusConnection::connectToBus(
      qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), "taskbar-listener");
  // The collector matches any sender and path, so it catches the signal however the progress
  // object sends it.
  QVERIFY(listener.isConnected());
  CSignalCollector collector;
  QVERIFY(listener.connect(QString(), QString(), "com.canonical.Unity.LauncherEntry", "Update",
                           &collector, SLOT(Collect(QDBusMessage))));
  {
    CLauncherEntryProgress taskbar;
    taskbar.SetTaskbar(TaskbarState::kNormal, 0.25);
    taskbar.SetTaskbar(TaskbarState::kNormal, 0.25);  // no change, no signal
    taskbar.SetTaskbar(TaskbarState::kError, 0.5);
  }  // going away clears the entry
  QTRY_COMPARE(collector.messages.size(), 3);
  struct Expected {
    double progress;
    bool visible;
    bool urgent;
  };
  // In order: the first 0.25, whose repeat sends nothing; 0.5 in the error state, which sets
  // urgent; and the clearing signal sent when the object is destroyed.
  const Expected expected[] = {{0.25, true, false}, {0.5, true, true}, {0, false, false}};
  for (int i = 0; i < 3; ++i) {
    const QDBusMessage& message = collector.messages[i];
    QCOMPARE(message.arguments().size(), 2);
    QCOMPARE(message.arguments()[0].toString(), QString("application://sundrel.desktop"));
    const QVariantMap properties = qdbus_cast<QVariantMap>(message.arguments()[1]);
    QCOMPARE(properties.value("progress").toDouble(), expected[i].progress);
    QCOMPARE(properties.value("progress-visible").toBool(), expected[i].visible);
    QCOMPARE(properties.value("urgent").toBool(), expected[i].urgent);
  }
  // Drops the named second connection, so no other test reuses it.
  QDBusConnection::disconnectFromBus("taskbar-listener");
}

int main(int argc, char** argv) {
  // Before anything in this program can open a D-Bus connection.
  sundrel::test::CPrivateBuses buses;
  // The buses are created before QApplication and before any test code, and live until qExec
  // returns.
  QApplication app(argc, argv);
  DesktopActionsTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "desktop_actions_test.moc"
