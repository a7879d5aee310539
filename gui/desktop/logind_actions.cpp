/*
 * Asks logind over the system bus to lock or end this program's session, or to suspend, hibernate,
 * reboot or power off. Session calls first look up the session id by process id and fall back to
 * XDG_SESSION_ID. Power calls first ask the matching Can method, waiting at most kQueryTimeoutMs.
 * The action itself is sent without waiting, and every failure, early or late, becomes one line on
 * standard error.
 */
#include "gui/desktop/logind_actions.h"

#include <unistd.h>

#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>

#include "gui/desktop/async_call.h"
#include "gui/desktop/dbus_names.h"
#include "gui/desktop/dbus_report.h"

namespace sundrel::desktop {

namespace {

struct PowerMethod {
  const char* can;
  const char* act;
  const char* what;
};

// kPowerOff falls out of the switch, so the shared return also covers any value outside the enum.
PowerMethod MethodOf(PowerRequest request) {
  switch (request) {
    case PowerRequest::kSuspend:
      return {"CanSuspend", "Suspend", "cannot suspend"};
    case PowerRequest::kHibernate:
      return {"CanHibernate", "Hibernate", "cannot hibernate"};
    case PowerRequest::kReboot:
      return {"CanReboot", "Reboot", "cannot restart"};
    case PowerRequest::kPowerOff:
      break;
  }
  return {"CanPowerOff", "PowerOff", "cannot shut down"};
}

QDBusMessage ManagerCall(const char* method) {
  return QDBusMessage::createMethodCall(kLogindService, kLogindPath, kLogindManager, method);
}

}  // namespace

// Undoes the escaping in an object path's last element, where an underscore and two hex digits
// stand for one character. Example: "_31" reads hex 31, which is the character "1".
QString SessionIdFromPath(const QString& objectPath) {
  const QString element = objectPath.section('/', -1);
  // A lone underscore yields an empty id.
  if (element == "_")
    return QString();
  QString id;
  for (qsizetype i = 0; i < element.size(); ++i) {
    bool isHex = false;
    const int code = element[i] == '_' ? element.mid(i + 1, 2).toInt(&isHex, 16) : 0;
    // Only an underscore with at least two more characters that read as hex is decoded; otherwise
    // the underscore is kept as it is, as in a trailing "_4".
    if (isHex && i + 2 < element.size()) {
      id += QChar(code);
      i += 2;
    } else {
      id += element[i];
    }
  }
  return id;
}

CLogindActions::CLogindActions(QDBusConnection systemBus) : systemBus_(std::move(systemBus)) {}

std::optional<QString> CLogindActions::OwnSessionId() const {
  QDBusMessage call = ManagerCall("GetSessionByPID");
  call << static_cast<uint>(::getpid());
  const QDBusReply<QDBusObjectPath> reply = systemBus_.call(call, QDBus::Block, kQueryTimeoutMs);
  if (reply.isValid())
    return SessionIdFromPath(reply.value().path());
  // Programs started by a desktop's service manager run outside any session; the session
  // that started the desktop still tells its id through the environment.
  const QString fromEnvironment = qEnvironmentVariable("XDG_SESSION_ID");
  // An empty variable counts as unset.
  if (!fromEnvironment.isEmpty())
    return fromEnvironment;
  return std::nullopt;
}

void CLogindActions::CallOnSession(const char* method, const QString& what) {
  const std::optional<QString> session = OwnSessionId();
  if (!session) {
    ReportDesktopFailure(what, "this program runs in no login session");
    return;
  }
  QDBusMessage call = ManagerCall(method);
  call << *session;
  CallAndReportFailure(systemBus_, call, what);
}

void CLogindActions::LockSession() {
  CallOnSession("LockSession", "cannot lock the session");
}

void CLogindActions::TerminateSession() {
  CallOnSession("TerminateSession", "cannot log off");
}

void CLogindActions::Request(PowerRequest request) {
  const PowerMethod method = MethodOf(request);
  const QDBusReply<QString> can =
      systemBus_.call(ManagerCall(method.can), QDBus::Block, kQueryTimeoutMs);
  // A refusal or a timeout here is reported before anything else is sent.
  if (!can.isValid()) {
    ReportDesktopFailure(method.what, can.error());
    return;
  }
  // "challenge" means polkit will ask; only "yes" and "challenge" can succeed.
  if (can.value() != "yes" && can.value() != "challenge") {
    ReportDesktopFailure(method.what, QString("logind answers \"%1\"").arg(can.value()));
    return;
  }
  QDBusMessage call = ManagerCall(method.act);
  // The true argument lets logind ask polkit interactively, which is why the call has no timeout.
  call << true;
  CallAndReportFailure(systemBus_, call, method.what);
}

}  // namespace sundrel::desktop
