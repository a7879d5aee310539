// A child process fed through a pipe on its standard input: the external encoder of a
// lossy output.
//
// The child is started from an argument vector (fork and execve), never through a shell,
// in a process group of its own, so that a terminal's Ctrl-C reaches the program only. It
// is killed (SIGKILL) by the kernel when the program dies, however it dies, so a killed
// program never leaves the encoder finishing a file.
// Its standard output and error go to /dev/null. The pipe is made close-on-exec on both
// ends, so no other child of the program inherits it (the child's own standard input is a
// fresh duplicate). A write to a child that has gone fails with EPIPE instead of raising
// SIGPIPE: the signal is held back for the writing thread while it writes. The encoder
// finishes with what it has received and is never killed, except by Stop after a cancel.
//
// Threads: one thread uses an object at a time (the encoder thread of a task).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace sundrel {

// Where the encoder program is looked for: the folder of the running program first, then
// every folder of PATH in order. Returns the full path of the first executable file named
// `name`, or an empty string.
std::string FindProgram(const std::string& name);

class CEncoderProcess {
 public:
  // The step of Start that failed.
  enum class StartStep { kNone, kPipe, kSpawn };
  struct StartResult {
    StartStep failedStep = StartStep::kNone;
    int error = 0;  // errno value of the failure
    explicit operator bool() const { return failedStep == StartStep::kNone; }
  };

  CEncoderProcess() = default;
  // Closes the pipe and waits for a child that is still there: a child is never left
  // behind, and never killed.
  ~CEncoderProcess();
  CEncoderProcess(const CEncoderProcess&) = delete;
  CEncoderProcess& operator=(const CEncoderProcess&) = delete;

  // Starts the program at `programPath` with `args` (args[0] is the name it sees) and the
  // program's environment, in which LC_ALL is C.UTF-8: arguments are UTF-8 text whatever
  // the user's locale, and the encoder converts tag values by the locale.
  // An empty programPath fails at the spawn step with ENOENT.
  StartResult Start(const std::string& programPath, const std::vector<std::string>& args);

  // Writes every byte to the child's standard input, retrying short writes and EINTR.
  // Returns 0, or the errno value of the failure (EPIPE when the child has gone).
  // While the pipe is full the call waits for the child to read; with `keepGoing` given it
  // asks it every 100 ms meanwhile and gives up with ECANCELED once it returns false, so
  // that a child that stops reading cannot hold a cancelled task.
  int Write(const void* data, std::size_t bytes, const std::function<bool()>& keepGoing = {});

  // Closes the pipe: the child sees the end of its input. Idempotent.
  void CloseInput();

  // Waits without limit for the child to exit (EINTR-safe) and returns its wait status,
  // or -1 when there is no child. Idempotent: a reaped child is not waited for again.
  int Wait();

  // After a cancel or a failure: closes the pipe and gives the child `grace` to end by
  // itself (the encoder does at the end of its input), then asks it to stop (SIGTERM),
  // after another `grace` ends it (SIGKILL), and reaps it. Returns its wait status, or -1
  // when there is no child.
  int Stop(std::chrono::milliseconds grace);

  bool Running() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }

 private:
  pid_t pid_ = -1;
  int input_ = -1;  // write end of the pipe
};

}  // namespace sundrel
