// The job's progress on the program's taskbar or dock entry, through the
// com.canonical.Unity.LauncherEntry signal that Plasma's task manager and the common docks
// listen to. Where nobody listens the signal goes nowhere.
//
// Threads: the GUI thread.
#pragma once

#include <QDBusConnection>
#include <QString>

#include "app/shell/job_view.h"

namespace sundrel::desktop {

class ITaskbarProgress {
 public:
  virtual ~ITaskbarProgress() = default;
  // `fraction` runs from 0 to 1; it is kept for states that show no value of their own.
  virtual void SetTaskbar(TaskbarState state, double fraction) = 0;
};

inline constexpr const char* kLauncherEntryInterface = "com.canonical.Unity.LauncherEntry";
inline constexpr const char* kLauncherEntryPath = "/com/canonical/unity/launcherentry/sundrel";
inline constexpr const char* kLauncherAppUri = "application://sundrel.desktop";

class CLauncherEntryProgress : public ITaskbarProgress {
 public:
  explicit CLauncherEntryProgress(QDBusConnection sessionBus = QDBusConnection::sessionBus());
  // The entry is cleared when the window that drives it goes.
  ~CLauncherEntryProgress() override;
  CLauncherEntryProgress(const CLauncherEntryProgress&) = delete;
  CLauncherEntryProgress& operator=(const CLauncherEntryProgress&) = delete;

  void SetTaskbar(TaskbarState state, double fraction) override;

 private:
  QDBusConnection sessionBus_;
  TaskbarState state_ = TaskbarState::kNone;
  int permille_ = -1;  // what was sent last; a repeat of it is not sent again
};

}  // namespace sundrel::desktop
