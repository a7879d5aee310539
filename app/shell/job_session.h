// What happens around a job, for every front end: before it, keep-awake ("Disp", "Power")
// and the main window hidden ("HidWnd"); after it, the main window back, the keep-awake
// request withdrawn and, unless the job was cancelled, the after-done action ("Act"). The
// end sounds go to the same port (the runner asks for them through JobRunnerOptions).
//
// Threads: the thread that runs the job (the user-interface thread, the command line's
// main thread).
#pragma once

#include <memory>

#include "app/jobs/settings.h"
#include "app/shell/after_done.h"

namespace sundrel {

struct JobRunnerOptions;

class CJobSession {
 public:
  // `port` null: a session that asks the platform for nothing. A given port must outlive
  // the session.
  CJobSession(std::shared_ptr<const CSettings> settings, IAfterDonePort* port);
  // A session begun and never ended ends as cancelled: the main window comes back and
  // the keep-awake request is withdrawn, with no after-done action.
  ~CJobSession();
  CJobSession(const CJobSession&) = delete;
  CJobSession& operator=(const CJobSession&) = delete;

  // Before the runner opens. Once only; later calls do nothing.
  void Begin();
  // After the runner has closed; `cancelled` as the runner says. Once only, after Begin.
  void End(bool cancelled);

  // Hands the session's port to the runner, for the end sounds.
  void PrepareRunner(JobRunnerOptions& options);

  IAfterDonePort& port() { return *port_; }
  const CSettings& settings() const { return *settings_; }

 private:
  std::shared_ptr<const CSettings> settings_;
  IAfterDonePort fallback_;
  IAfterDonePort* port_;
  bool begun_ = false;
  bool ended_ = false;
};

}  // namespace sundrel
