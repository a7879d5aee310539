// The platform's taskbar progress indicator (a launcher entry on Linux desktops). The
// progress window tells it every change of the job's taskbar state; the D-Bus side plugs in
// here.
//
// Threads: the GUI thread.
#pragma once

#include "app/shell/job_view.h"

namespace sundrel::gui {

class ITaskbarProgress {
 public:
  virtual ~ITaskbarProgress() = default;
  // `percent`: 0 to 100. kNone: the indicator goes away (the job's window has closed).
  virtual void SetTaskbarProgress(TaskbarState state, int percent) = 0;
};

}  // namespace sundrel::gui
