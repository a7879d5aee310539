// Ctrl-C (SIGINT), SIGTERM and SIGHUP (the terminal closed) on the command line: each cancels
// the job cleanly, leaving no partial output. The handler only records the signal and
// writes one byte to a pipe; the job's loop polls Requested() and cancels the job as the
// progress window's Cancel button does. The handler is installed once for the first signal
// only (SA_RESETHAND): a second Ctrl-C ends a program that no longer responds the usual way.
#pragma once

namespace sundrel::cli {

// Installs the handlers. Call once, early in main, before any thread starts.
void InstallInterruptHandlers();

// True once SIGINT, SIGTERM or SIGHUP has arrived. Any thread.
bool InterruptRequested();

// The signal that arrived (SIGINT, SIGTERM or SIGHUP), 0 for none.
int InterruptSignal();

// The exit status after an interrupt: 128 + the signal number (130 for SIGINT, 129 for
// SIGHUP, 143 for SIGTERM).
int InterruptExitStatus();

// A descriptor that becomes readable once a signal has arrived, or -1 when none could be
// made; for loops that wait in poll().
int InterruptFd();

}  // namespace sundrel::cli
