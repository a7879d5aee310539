#include "cli/job_waiter.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#include "cli/interrupt.h"

namespace sundrel::cli {

CPollWaiter::CPollWaiter(std::function<std::optional<std::chrono::milliseconds>()> nextRedraw)
    : nextRedraw_(std::move(nextRedraw)), wakeFd_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CPollWaiter::~CPollWaiter() {
  if (wakeFd_ >= 0)
    close(wakeFd_);
}

void CPollWaiter::Wake() {
  if (wakeFd_ < 0) {
    fallback_.Wake();
    return;
  }
  const std::uint64_t one = 1;
  [[maybe_unused]] const ssize_t written = write(wakeFd_, &one, sizeof one);
}

void CPollWaiter::Wait(std::optional<std::chrono::milliseconds> timeout) {
  if (nextRedraw_) {
    if (const auto redraw = nextRedraw_())
      timeout = timeout ? std::min(*timeout, *redraw) : *redraw;
  }
  interruptSeen_ = interruptSeen_ || InterruptRequested();
  pollfd fds[2] = {{wakeFd_, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
  // The interrupt pipe stays readable once a signal came: after that only wakes count.
  const nfds_t count = (interruptSeen_ || fds[1].fd < 0) ? 1 : 2;
  const int ms = timeout ? static_cast<int>(std::min<std::int64_t>(timeout->count(), 60000)) : -1;
  if (wakeFd_ < 0) {
    // No eventfd (descriptors exhausted): the plain waiter; an interrupt then waits for
    // the next report or deadline.
    fallback_.Wait(timeout);
    return;
  }
  if (poll(fds, count, ms) > 0 && (fds[0].revents & POLLIN) != 0) {
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t got = read(wakeFd_, &value, sizeof value);
  }
}

}  // namespace sundrel::cli
