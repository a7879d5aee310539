// The fault tests' seam: SUNDREL_TEST_SIGNAL_AFTER_WRITES="N[:SIGNAL]" makes the program
// raise SIGNAL (a number; SIGKILL when left out) right after its N-th write into an output
// (engine/tasks/output_write_hook.h), so that a test kills or interrupts a
// job at a chosen, repeatable moment instead of after a guessed delay. After a signal the
// program handles (SIGINT, SIGTERM, SIGHUP) the writing thread holds still until the job has
// been cancelled, so that the task sees the cancel before it writes on. Unset, nothing is
// installed and no write is counted. Nothing but the CLI's tests sets it.
#pragma once

namespace sundrel::cli {

// Reads the variable and installs the observer. Call once, early in main.
void InstallTestSeam();

// Tells the seam that the job's tasks have been cancelled. Main thread.
void NoteJobCancelled();

}  // namespace sundrel::cli
