#include "gui/desktop/session_logout.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QList>
#include <QVariant>

#include "gui/desktop/async_call.h"

namespace sundrel::desktop {

namespace {

struct SessionManager {
  const char* service;
  const char* path;
  const char* interface;
  const char* method;
  QList<QVariant> arguments;
};

// In the order they are tried. GNOME's mode 1 logs off without its own confirmation dialog
// (the program asked already, when asked to) but still lets inhibiting applications object;
// Plasma's ksmserver takes (confirm none, type logout, mode "schedule": wait for the others);
// Xfce's takes (show dialog, allow save).
QList<SessionManager> KnownSessionManagers() {
  return {
      {"org.gnome.SessionManager",
       "/org/gnome/SessionManager",
       "org.gnome.SessionManager",
       "Logout",
       {QVariant::fromValue(uint(1))}},
      {"org.kde.Shutdown", "/Shutdown", "org.kde.Shutdown", "logout", {}},
      {"org.kde.ksmserver", "/KSMServer", "org.kde.KSMServerInterface", "logout", {0, 0, 0}},
      {"org.xfce.SessionManager",
       "/org/xfce/SessionManager",
       "org.xfce.Session.Manager",
       "Logout",
       {false, true}},
  };
}

}  // namespace

CSessionLogout::CSessionLogout(QDBusConnection sessionBus, CLogindActions& logind)
    : sessionBus_(std::move(sessionBus)), logind_(logind) {}

void CSessionLogout::Logout() {
  QDBusConnectionInterface* bus = sessionBus_.isConnected() ? sessionBus_.interface() : nullptr;
  if (bus) {
    for (const SessionManager& manager : KnownSessionManagers()) {
      if (!bus->isServiceRegistered(manager.service).value())
        continue;
      QDBusMessage call = QDBusMessage::createMethodCall(manager.service, manager.path,
                                                         manager.interface, manager.method);
      call.setArguments(manager.arguments);
      CallAndReportFailure(sessionBus_, call, "cannot log off");
      return;
    }
  }
  logind_.TerminateSession();
}

}  // namespace sundrel::desktop
