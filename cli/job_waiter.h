// How the command line's job loop sleeps: in poll() on an eventfd that the runner's wake
// callback signals, on the interrupt pipe (until an interrupt has been seen once), and no
// longer than the runner's next deadline or the display's next redraw.
#pragma once

#include <chrono>
#include <functional>
#include <optional>

#include "app/shell/run_job.h"

namespace sundrel::cli {

class CPollWaiter : public IJobWaiter {
 public:
  // `nextRedraw`: the display's own deadline (may be empty).
  explicit CPollWaiter(std::function<std::optional<std::chrono::milliseconds>()> nextRedraw);
  ~CPollWaiter() override;
  CPollWaiter(const CPollWaiter&) = delete;
  CPollWaiter& operator=(const CPollWaiter&) = delete;

  void Wake() override;
  void Wait(std::optional<std::chrono::milliseconds> timeout) override;

 private:
  std::function<std::optional<std::chrono::milliseconds>()> nextRedraw_;
  CWakeEvent fallback_;
  int wakeFd_ = -1;
  bool interruptSeen_ = false;
};

}  // namespace sundrel::cli
