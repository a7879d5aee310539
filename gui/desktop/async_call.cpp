#include "gui/desktop/async_call.h"

#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

#include "gui/desktop/dbus_report.h"

namespace sundrel::desktop {

void CallAndReportFailure(QDBusConnection& bus, const QDBusMessage& call, const QString& what) {
  // No timeout: a polkit question may be answered much later, and the answer is only
  // reported, never waited for.
  auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, -1));
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher,
                   [what](QDBusPendingCallWatcher* finished) {
                     if (finished->isError())
                       ReportDesktopFailure(what, finished->error());
                     finished->deleteLater();
                   });
}

}  // namespace sundrel::desktop
