#include "gui/desktop/keep_awake.h"

#include <QDBusMessage>
#include <QDBusReply>

#include "gui/desktop/dbus_names.h"
#include "gui/desktop/dbus_report.h"

namespace sundrel::desktop {

CKeepAwake::CKeepAwake(QDBusConnection systemBus, QDBusConnection sessionBus)
    : systemBus_(std::move(systemBus)), sessionBus_(std::move(sessionBus)) {}

CKeepAwake::~CKeepAwake() {
  Release();
}

void CKeepAwake::Request(bool system, bool display, const QString& why) {
  if (system && !holdsSleepInhibitor())
    InhibitSleep(why);
  if (display && !holdsScreenSaverCookie())
    InhibitScreenSaver(why);
}

void CKeepAwake::InhibitSleep(const QString& why) {
  QDBusMessage call =
      QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, "Inhibit");
  call << QString("sleep:idle") << QString(kApplicationName) << why << QString("block");
  const QDBusReply<QDBusUnixFileDescriptor> reply =
      systemBus_.call(call, QDBus::Block, kQueryTimeoutMs);
  if (!reply.isValid()) {
    ReportDesktopFailure("cannot keep the system from sleeping", reply.error());
    return;
  }
  // The reply's descriptor is a duplicate owned by this object; logind lifts the block
  // when its last copy is closed.
  sleepInhibitor_ = reply.value();
}

void CKeepAwake::InhibitScreenSaver(const QString& why) {
  QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                     kScreenSaverInterface, "Inhibit");
  call << QString(kApplicationName) << why;
  const QDBusReply<uint> reply = sessionBus_.call(call, QDBus::Block, kQueryTimeoutMs);
  if (!reply.isValid()) {
    ReportDesktopFailure("cannot keep the display on", reply.error());
    return;
  }
  screenSaverCookie_ = reply.value();
}

void CKeepAwake::Release() {
  sleepInhibitor_ = QDBusUnixFileDescriptor();
  if (screenSaverCookie_) {
    QDBusMessage call = QDBusMessage::createMethodCall(kScreenSaverService, kScreenSaverPath,
                                                       kScreenSaverInterface, "UnInhibit");
    call << *screenSaverCookie_;
    screenSaverCookie_.reset();
    // Nobody waits for the answer: a screen saver that has gone away has dropped the
    // inhibition with its connection anyway.
    sessionBus_.send(call);
  }
}

}  // namespace sundrel::desktop
