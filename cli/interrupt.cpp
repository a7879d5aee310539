/*
 * Records the first termination signal in an atomic flag and writes one byte to a non-blocking
 * self-pipe so that loops waiting in poll() wake up. The handler covers SIGINT, SIGTERM and
 * SIGHUP. SA_RESETHAND restores each signal's default action after its first delivery, and
 * SA_RESTART restarts interrupted system calls. The query functions only read the flag or the
 * pipe's read end, so any thread may call them.
 */
#include "cli/interrupt.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace sundrel::cli {

namespace {

std::atomic<int> gSignal{0};
int gPipe[2] = {-1, -1};

static_assert(std::atomic<int>::is_always_lock_free, "the handler needs a lock-free flag");

extern "C" void OnInterrupt(int signal) {
  // errno is saved and restored because write() may change it under the interrupted code.
  const int savedErrno = errno;
  int expected = 0;
  // The exchange succeeds only while the flag is 0, so the first signal is kept and later ones
  // never overwrite it.
  gSignal.compare_exchange_strong(expected, signal);
  if (gPipe[1] >= 0) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(gPipe[1], &byte, 1);
  }
  errno = savedErrno;
}

}  // namespace

void InstallInterruptHandlers() {
  // When pipe2 fails, both ends become -1: the handler then skips its write and InterruptFd()
  // returns -1.
  if (pipe2(gPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
    gPipe[0] = gPipe[1] = -1;
  }
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGHUP, &action, nullptr);
}

bool InterruptRequested() {
  return gSignal.load() != 0;
}

int InterruptSignal() {
  return gSignal.load();
}

int InterruptExitStatus() {
  const int signal = gSignal.load();
  // With no signal recorded, this still gives 130, as for SIGINT.
  return 128 + (signal != 0 ? signal : SIGINT);
}

int InterruptFd() {
  return gPipe[0];
}

}  // namespace sundrel::cli
