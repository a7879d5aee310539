/*
 * Maps the "Act" setting onto the port. Keep-awake is asked for before the job and withdrawn after
 * it. The chosen action then runs unless the job was cancelled, and power actions also need the
 * port's privilege check and, when "Countdown" is set, the countdown question.
 */
#include "app/shell/after_done.h"

namespace sundrel {

const char* AfterDoneQuestion(int action) {
  switch (action) {
    case kActLogOff:
      return "Logoff Current User, Continue?";
    case kActStandBy:
      return "Suspend the Computer, Continue?";
    case kActHibernate:
      return "Hibernate the Computer, Continue?";
    case kActRestart:
      return "Restart the Computer, Continue?";
    case kActShutdown:
      return "Shutdown the Computer, Continue?";
    default:
      return nullptr;
  }
}

void RequestKeepAwake(const CSettings& settings, IAfterDonePort& port) {
  if (settings.keepDisplayOn || settings.keepSystemAwake)
    port.RequestKeepAwake(settings.keepSystemAwake, settings.keepDisplayOn);
}

void RunAfterDoneAction(bool cancelled, const CSettings& settings, IAfterDonePort& port) {
  // The release is keyed on the same two settings as the request in RequestKeepAwake, so each
  // request made before the job is paired with one withdrawal here, even on a cancelled job.
  if (settings.keepDisplayOn || settings.keepSystemAwake)
    port.ReleaseKeepAwake();
  if (cancelled)
    return;
  if (settings.afterDoneAction == kActTerminateApplication)
    port.CloseMainWindow();
  else if (settings.afterDoneAction >= kActLock)
    PerformPowerAction(settings, port);
}

void PerformPowerAction(const CSettings& settings, IAfterDonePort& port) {
  const int action = settings.afterDoneAction;
  // Anything outside lock ... shutdown, including "do nothing" and "terminate application",
  // returns before the privilege check.
  if (action < kActLock || action > kActShutdown)
    return;
  if (!port.EnablePowerActions())
    return;
  // Lock never asks; AfterDoneQuestion has text for 4 to 8, the only actions that reach the
  // question.
  if (action != kActLock && settings.countdownBeforeAction &&
      !port.ConfirmWithCountdown(AfterDoneQuestion(action)))
    return;
  port.PerformAction(action);
}

}  // namespace sundrel
