/*
 * Brackets a job with platform requests: Begin asks for keep-awake and may hide the main window,
 * End shows the window again and runs the after-done action, and the destructor ends an unended
 * session as cancelled.
 */
#include "app/shell/job_session.h"

#include <utility>

#include "app/shell/job_runner.h"

namespace sundrel {

CJobSession::CJobSession(std::shared_ptr<const CSettings> settings, IAfterDonePort* port)
    : settings_(settings ? std::move(settings) : std::make_shared<const CSettings>()),
      port_(port ? port : &fallback_) {}

CJobSession::~CJobSession() {
  if (begun_ && !ended_)
    End(true);
}

void CJobSession::Begin() {
  if (begun_)
    return;
  begun_ = true;
  RequestKeepAwake(*settings_, *port_);
  if (settings_->hideWindowDuringJob)
    port_->HideMainWindow();
}

void CJobSession::End(bool cancelled) {
  if (!begun_ || ended_)
    return;
  ended_ = true;
  if (settings_->hideWindowDuringJob)
    port_->ShowMainWindow();
  RunAfterDoneAction(cancelled, *settings_, *port_);
}

void CJobSession::PrepareRunner(JobRunnerOptions& options) {
  options.afterDone = port_;
}

}  // namespace sundrel
