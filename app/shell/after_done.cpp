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
  if (settings.disp || settings.power)
    port.RequestKeepAwake(settings.power, settings.disp);
}

void RunAfterDoneAction(bool cancelled, const CSettings& settings, IAfterDonePort& port) {
  if (settings.disp || settings.power)
    port.ReleaseKeepAwake();
  if (cancelled)
    return;
  if (settings.act == kActTerminateApplication)
    port.CloseMainWindow();
  else if (settings.act >= kActLock)
    PerformPowerAction(settings, port);
}

void PerformPowerAction(const CSettings& settings, IAfterDonePort& port) {
  const int action = settings.act;
  if (action < kActLock || action > kActShutdown)
    return;
  if (!port.EnablePowerActions())
    return;
  if (action != kActLock && settings.countdown &&
      !port.ConfirmWithCountdown(AfterDoneQuestion(action)))
    return;
  port.PerformAction(action);
}

}  // namespace sundrel
