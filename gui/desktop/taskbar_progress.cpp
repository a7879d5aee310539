#include "gui/desktop/taskbar_progress.h"

#include <QDBusMessage>
#include <QVariantMap>
#include <algorithm>
#include <cmath>

namespace sundrel::desktop {

CLauncherEntryProgress::CLauncherEntryProgress(QDBusConnection sessionBus)
    : sessionBus_(std::move(sessionBus)) {}

CLauncherEntryProgress::~CLauncherEntryProgress() {
  if (state_ != TaskbarState::kNone)
    SetTaskbar(TaskbarState::kNone, 0);
}

void CLauncherEntryProgress::SetTaskbar(TaskbarState state, double fraction) {
  // The docks draw at most a few hundred pixels; steps finer than a thousandth only cost
  // signals.
  const int permille = static_cast<int>(std::lround(std::clamp(fraction, 0.0, 1.0) * 1000));
  if (state == state_ && permille == permille_)
    return;
  state_ = state;
  permille_ = permille;
  if (!sessionBus_.isConnected())
    return;
  // The entry knows no indeterminate or paused look: both keep showing the bar as it stands,
  // and an error asks for attention.
  QVariantMap properties;
  properties["progress"] = permille / 1000.0;
  properties["progress-visible"] = state != TaskbarState::kNone;
  properties["urgent"] = state == TaskbarState::kError;
  QDBusMessage signal =
      QDBusMessage::createSignal(kLauncherEntryPath, kLauncherEntryInterface, "Update");
  signal << QString(kLauncherAppUri) << properties;
  sessionBus_.send(signal);
}

}  // namespace sundrel::desktop
