// What happens around a job: keeping the machine awake while it runs, hiding the main window
// meanwhile, and once the progress window has closed by itself the after-done action ("Act"):
// quit the program, or lock, log off, suspend, hibernate, restart or shut down, optionally
// after a confirmation that confirms itself after 60 seconds.
//
// The platform's part is a port whose defaults do nothing: a front end without power
// management (the command line, tests) simply keeps them. Desktop actions (systemd-logind
// over D-Bus) come with the GUI.
//
// Threads: the thread that runs the job (the user-interface thread).
#pragma once

#include <array>
#include <string>

#include "app/jobs/settings.h"

namespace sundrel {

// Values of "Act".
enum AfterDoneAction : int {
  kActDoNothing = 0,
  kActKillProgressWindow = 1,
  kActTerminateApplication = 2,
  kActLock = 3,
  kActLogOff = 4,
  kActStandBy = 5,
  kActHibernate = 6,
  kActRestart = 7,
  kActShutdown = 8,
};
inline constexpr int kAfterDoneActionCount = 9;

// The countdown confirmation: caption, seconds, and the OK button's text while counting.
inline constexpr const char* kConfirmationCaption = "Confirmation";
inline constexpr int kConfirmationSeconds = 60;
inline constexpr const char* kCountdownButtonFormat = "%s = %d";

// The question asked before actions 4 to 8 when "Countdown" is set; nullptr for the others.
const char* AfterDoneQuestion(int action);

class IAfterDonePort {
 public:
  virtual ~IAfterDonePort() = default;

  // Keep the system working until further notice: `system` keeps it from sleeping,
  // `display` keeps the display on.
  virtual void RequestKeepAwake(bool /*system*/, bool /*display*/) {}
  // Withdraw the request.
  virtual void ReleaseKeepAwake() {}
  virtual void HideMainWindow() {}
  virtual void ShowMainWindow() {}
  // "Act" 2: close the main window as if the user had closed it (saving everything).
  virtual void CloseMainWindow() {}
  // Whether the program may lock, log off, suspend, hibernate, restart or shut down at all
  // (the shutdown privilege). False: every power action does nothing, silently.
  virtual bool EnablePowerActions() { return false; }
  // The confirmation box with the countdown: true for OK (also when the countdown ran out).
  virtual bool ConfirmWithCountdown(const std::string& /*question*/) { return false; }
  // Carries out action 3 to 8. Failures are not reported.
  virtual void PerformAction(int /*action*/) {}
  // The end-of-job sounds, asked for once when the job's last task has ended: `beepCount`
  // beeps of 500 ms one after the other ("Beep" x 2) and the information sound ("Play").
  // Must return at once: the implementation schedules the sounds, it does not play them
  // on the calling thread. No sound device: nothing.
  virtual void PlayEndSounds(int /*beepCount*/, bool /*informationSound*/) {}
};

// Before the job: asks for keep-awake when "Disp" or "Power" is set, nothing otherwise.
void RequestKeepAwake(const CSettings& settings, IAfterDonePort& port);

// After the progress window has closed: withdraws the keep-awake request (when one was made);
// unless `cancelled`, "Act" 2 closes the main window and "Act" 3 to 8 PerformPowerAction.
void RunAfterDoneAction(bool cancelled, const CSettings& settings, IAfterDonePort& port);

// Actions 3 to 8: nothing without the power privilege; 3 locks without a question; 4 to 8
// ask first when "Countdown" is set, and anything but OK skips the action.
void PerformPowerAction(const CSettings& settings, IAfterDonePort& port);

}  // namespace sundrel
