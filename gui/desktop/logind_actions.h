// The session and power actions logind offers: lock or end the own session, suspend,
// hibernate, restart and power off. Power requests are made with `interactive` true, so
// polkit may ask the user, and only after logind's Can… answer allows them. A request that is
// refused or unavailable does nothing but write one line to standard error.
//
// The acting calls are asynchronous: a polkit question can take as long as the user likes,
// and the GUI thread must not wait for it.
//
// Threads: the GUI thread.
#pragma once

#include <QDBusConnection>
#include <QString>
#include <optional>

namespace sundrel::desktop {

enum class PowerRequest { kSuspend, kHibernate, kReboot, kPowerOff };

class CLogindActions {
 public:
  explicit CLogindActions(QDBusConnection systemBus);

  void LockSession();
  void TerminateSession();
  void Request(PowerRequest request);

  // The logind id of the session this process runs in: the session of its process id,
  // else $XDG_SESSION_ID.
  std::optional<QString> OwnSessionId() const;

 private:
  void CallOnSession(const char* method, const QString& what);

  QDBusConnection systemBus_;
};

// logind encodes a session id into the last element of its object path ("_32" for "2").
QString SessionIdFromPath(const QString& objectPath);

}  // namespace sundrel::desktop
