// Keeps the machine awake while a job runs: a logind "sleep:idle" block inhibitor (held as
// long as its file descriptor stays open) against suspend, and a screen saver inhibition
// against the display turning off. Whatever was obtained is given back by Release or, at the
// latest, by the destructor, so a job that ends in any way (done, cancelled, failed, program
// closed) leaves nothing behind.
//
// Threads: the GUI thread.
#pragma once

#include <QDBusConnection>
#include <QDBusUnixFileDescriptor>
#include <QString>
#include <optional>

namespace sundrel::desktop {

class CKeepAwake {
 public:
  // `systemBus` reaches logind, `sessionBus` the screen saver.
  CKeepAwake(QDBusConnection systemBus, QDBusConnection sessionBus);
  ~CKeepAwake();
  CKeepAwake(const CKeepAwake&) = delete;
  CKeepAwake& operator=(const CKeepAwake&) = delete;

  // `why` is what the desktop shows as the reason. A request that the desktop refuses
  // writes one line to standard error and is otherwise ignored: the job runs regardless.
  void Request(bool system, bool display, const QString& why);
  void Release();

  bool holdsSleepInhibitor() const { return sleepInhibitor_.isValid(); }
  bool holdsScreenSaverCookie() const { return screenSaverCookie_.has_value(); }

 private:
  void InhibitSleep(const QString& why);
  void InhibitScreenSaver(const QString& why);

  QDBusConnection systemBus_;
  QDBusConnection sessionBus_;
  QDBusUnixFileDescriptor sleepInhibitor_;
  std::optional<uint> screenSaverCookie_;
};

}  // namespace sundrel::desktop
