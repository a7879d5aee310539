// Logging off through the desktop's own session manager, so that its applications are asked
// to save and may object, as on an ordinary log off. Without a session manager that answers
// on the session bus, logind ends the session.
//
// Threads: the GUI thread.
#pragma once

#include <QDBusConnection>

#include "gui/desktop/logind_actions.h"

namespace sundrel::desktop {

class CSessionLogout {
 public:
  CSessionLogout(QDBusConnection sessionBus, CLogindActions& logind);

  void Logout();

 private:
  QDBusConnection sessionBus_;
  CLogindActions& logind_;
};

}  // namespace sundrel::desktop
