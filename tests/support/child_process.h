// Running a program as a black box: its argument vector and environment in (no shell), its
// stdout, stderr and exit status out. A started child can be signalled before it is
// finished, for tests of interrupts.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <string>
#include <vector>

namespace sundrel::test {

struct ProcessResult {
  int exitCode = -1;   // the exit status, -1 when the child did not exit normally
  int termSignal = 0;  // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

// This process's environment with `changes` applied (a name mapped to "" is removed).
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes);

class CChildProcess {
 public:
  CChildProcess() = default;
  // A child still running is killed (SIGKILL) and reaped.
  ~CChildProcess();
  CChildProcess(const CChildProcess&) = delete;
  CChildProcess& operator=(const CChildProcess&) = delete;

  // Starts argv[0] (a path) with `argv` and `environment`; stdin is /dev/null. False when
  // the program could not be started.
  bool Start(const std::vector<std::string>& argv, const std::vector<std::string>& environment);
  pid_t pid() const { return pid_; }

  // Reads what the child has written so far without blocking, so that it never stalls on a
  // full pipe. Returns the stderr read so far.
  const std::string& Poll();
  // Reads both outputs to their end and reaps the child; a child still running after
  // `timeout` is killed (then termSignal is SIGKILL).
  ProcessResult Finish(std::chrono::milliseconds timeout = std::chrono::seconds(120));

 private:
  void ReadAvailable(int waitMs);

  pid_t pid_ = -1;
  int outFd_ = -1;
  int errFd_ = -1;
  ProcessResult result_;
};

// Start and Finish in one step.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout = std::chrono::seconds(120));

}  // namespace sundrel::test
