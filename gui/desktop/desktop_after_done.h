// What happens around a job on a Linux desktop: keep-awake through logind and the screen
// saver, the main window hidden and closed, the countdown confirmation, lock, log off and the
// power actions, and the end-of-job sounds.
//
// Threads: the GUI thread.
#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "app/shell/after_done.h"
#include "gui/desktop/end_sounds.h"
#include "gui/desktop/keep_awake.h"
#include "gui/desktop/logind_actions.h"
#include "gui/desktop/session_logout.h"

namespace sundrel::desktop {

struct DesktopAfterDoneOptions {
  int countdownSeconds = kConfirmationSeconds;
  std::chrono::milliseconds countdownTick = std::chrono::seconds(1);
  std::chrono::milliseconds beepInterval = std::chrono::milliseconds(500);
  // Null: the freedesktop sound theme through libcanberra.
  std::unique_ptr<ISoundPlayer> soundPlayer;
};

class CDesktopAfterDonePort : public IAfterDonePort {
 public:
  // `mainWindow` is hidden, shown and closed as the settings ask, and owns the confirmation
  // box; it may be null (and may go away before the port). `jobText` is the reason the
  // desktop shows for the keep-awake request.
  CDesktopAfterDonePort(QWidget* mainWindow, QString jobText, DesktopAfterDoneOptions options = {},
                        QDBusConnection systemBus = QDBusConnection::systemBus(),
                        QDBusConnection sessionBus = QDBusConnection::sessionBus());

  void RequestKeepAwake(bool system, bool display) override;
  void ReleaseKeepAwake() override;
  void HideMainWindow() override;
  void ShowMainWindow() override;
  void CloseMainWindow() override;
  // logind and polkit decide each action when it is made; a refusal then does nothing but
  // say so on standard error.
  bool EnablePowerActions() override { return true; }
  bool ConfirmWithCountdown(const std::string& question) override;
  void PerformAction(int action) override;
  void PlayEndSounds(int beepCount, bool informationSound) override;

  const CKeepAwake& keepAwake() const { return keepAwake_; }
  // Called before an action that ends the session (log off, restart, shut down), so that the
  // program's settings and layout are saved before the session manager ends it.
  void SetBeforeSessionEnds(std::function<void()> save) { beforeSessionEnds_ = std::move(save); }

 private:
  QPointer<QWidget> mainWindow_;
  QString jobText_;
  int countdownSeconds_;
  std::chrono::milliseconds countdownTick_;
  CKeepAwake keepAwake_;
  CLogindActions logind_;
  CSessionLogout logout_;
  CEndSounds sounds_;
  std::function<void()> beforeSessionEnds_;
};

}  // namespace sundrel::desktop
