/*
 * Installs handlers for the three watched signals that write the signal's number as one byte into
 * one end of a nonblocking socket pair. A QSocketNotifier on the other end wakes the GUI thread,
 * and OnReadable emits Received once per byte read. The global write end ties the handlers to the
 * current object. The destructor puts the old handlers back before clearing it and closing both
 * sockets.
 */
#include "gui/desktop/termination_signals.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace sundrel::desktop {

namespace {

constexpr std::array<int, 3> kWatched = {SIGTERM, SIGHUP, SIGINT};

// The write end for the handler; -1 while no watch exists.
volatile std::sig_atomic_t gWriteEnd = -1;

void OnSignal(int signalNumber) {
  // The interrupted code may be about to read errno, and write can change it, so errno is restored
  // on the way out.
  const int savedErrno = errno;
  const auto byte = static_cast<unsigned char>(signalNumber);
  const int fd = gWriteEnd;
  if (fd >= 0) {
    // Nothing to do on failure: a full pipe already holds a request to end.
    [[maybe_unused]] const ssize_t written = ::write(fd, &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

CTerminationSignals::CTerminationSignals(QObject* parent) : QObject(parent) {
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, sockets_.data()) != 0)
    return;
  notifier_ = std::make_unique<QSocketNotifier>(sockets_[1], QSocketNotifier::Read);
  connect(notifier_.get(), &QSocketNotifier::activated, this, &CTerminationSignals::OnReadable);
  // This is set before any handler is installed, so a signal that arrives right after sigaction
  // already finds a socket to write to.
  gWriteEnd = sockets_[0];
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  watching_ = true;
  for (std::size_t i = 0; i < kWatched.size(); ++i) {
    if (::sigaction(kWatched[i], &action, &previous_[i]) != 0)
      watching_ = false;
  }
}

CTerminationSignals::~CTerminationSignals() {
  if (gWriteEnd >= 0) {
    for (std::size_t i = 0; i < kWatched.size(); ++i)
      ::sigaction(kWatched[i], &previous_[i], nullptr);
  }
  gWriteEnd = -1;
  notifier_.reset();
  for (const int fd : sockets_) {
    if (fd >= 0)
      ::close(fd);
  }
}

void CTerminationSignals::OnReadable() {
  unsigned char bytes[16];
  ssize_t count = 0;
  // The read end is nonblocking, so the loop stops when the pair is empty instead of blocking the
  // GUI thread.
  while ((count = ::read(sockets_[1], bytes, sizeof bytes)) > 0) {
    for (ssize_t i = 0; i < count; ++i)
      emit Received(bytes[i]);
  }
}

}  // namespace sundrel::desktop
