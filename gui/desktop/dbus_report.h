// One line on standard error for a desktop request that did not go through; the actions
// that fail this way do nothing else.
#pragma once

#include <QDBusError>
#include <QString>

namespace sundrel::desktop {

void ReportDesktopFailure(const QString& what, const QString& reason);
void ReportDesktopFailure(const QString& what, const QDBusError& error);

}  // namespace sundrel::desktop
