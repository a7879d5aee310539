/*
 * Writes each failed desktop request as one line on standard error, prefixed "sundrel:".
 */
#include "gui/desktop/dbus_report.h"

#include <cstdio>

namespace sundrel::desktop {

void ReportDesktopFailure(const QString& what, const QString& reason) {
  std::fprintf(stderr, "sundrel: %s: %s\n", qUtf8Printable(what), qUtf8Printable(reason));
}

void ReportDesktopFailure(const QString& what, const QDBusError& error) {
  // An error with an empty message falls back to its name.
  ReportDesktopFailure(what, error.message().isEmpty() ? error.name() : error.message());
}

}  // namespace sundrel::desktop
