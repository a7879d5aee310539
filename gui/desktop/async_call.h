// Sends a D-Bus call without waiting for its answer; an error answer is reported as one line
// on standard error under `what`.
#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QString>

namespace sundrel::desktop {

void CallAndReportFailure(QDBusConnection& bus, const QDBusMessage& call, const QString& what);

}  // namespace sundrel::desktop
