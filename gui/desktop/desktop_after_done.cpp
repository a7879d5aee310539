/*
 * Implements the after-done port by handing each request to a member. Keep-awake goes to
 * CKeepAwake, lock and power actions to CLogindActions, and log off to CSessionLogout. Sounds go
 * to CEndSounds and the confirmation to the countdown box. Window calls reach the main window only
 * while it still exists.
 */
#include "gui/desktop/desktop_after_done.h"

#include "gui/desktop/countdown_box.h"

namespace sundrel::desktop {

CDesktopAfterDonePort::CDesktopAfterDonePort(QWidget* mainWindow, QString jobText,
                                             DesktopAfterDoneOptions options,
                                             QDBusConnection systemBus, QDBusConnection sessionBus)
    : mainWindow_(mainWindow),
      jobText_(std::move(jobText)),
      countdownSeconds_(options.countdownSeconds),
      countdownTick_(options.countdownTick),
      keepAwake_(systemBus, sessionBus),
      logind_(systemBus),
      logout_(sessionBus, logind_),
      sounds_(options.soundPlayer ? std::move(options.soundPlayer) : MakeCanberraPlayer(),
              options.beepInterval) {}

void CDesktopAfterDonePort::RequestKeepAwake(bool system, bool display) {
  keepAwake_.Request(system, display, jobText_);
}

void CDesktopAfterDonePort::ReleaseKeepAwake() {
  keepAwake_.Release();
}

void CDesktopAfterDonePort::HideMainWindow() {
  // mainWindow_ is a QPointer, so it reads null once the window is destroyed, and these calls then
  // do nothing.
  if (mainWindow_)
    mainWindow_->hide();
}

void CDesktopAfterDonePort::ShowMainWindow() {
  if (mainWindow_)
    mainWindow_->show();
}

void CDesktopAfterDonePort::CloseMainWindow() {
  if (mainWindow_)
    mainWindow_->close();
}

bool CDesktopAfterDonePort::ConfirmWithCountdown(const std::string& question) {
  return ConfirmWithCountdownBox(QString::fromStdString(question), mainWindow_, countdownSeconds_,
                                 countdownTick_);
}

void CDesktopAfterDonePort::PerformAction(int action) {
  const bool endsSession = action == kActLogOff || action == kActRestart || action == kActShutdown;
  // The save runs before the switch, so it finishes before any request reaches logind or the
  // session manager. Lock and the sleep actions leave the session open and skip it.
  if (endsSession && beforeSessionEnds_)
    beforeSessionEnds_();
  switch (action) {
    case kActLock:
      logind_.LockSession();
      break;
    case kActLogOff:
      logout_.Logout();
      break;
    case kActStandBy:
      logind_.Request(PowerRequest::kSuspend);
      break;
    case kActHibernate:
      logind_.Request(PowerRequest::kHibernate);
      break;
    case kActRestart:
      logind_.Request(PowerRequest::kReboot);
      break;
    case kActShutdown:
      logind_.Request(PowerRequest::kPowerOff);
      break;
    // Any other action value does nothing.
    default:
      break;
  }
}

void CDesktopAfterDonePort::PlayEndSounds(int beepCount, bool informationSound) {
  sounds_.Play(beepCount, informationSound);
}

}  // namespace sundrel::desktop
