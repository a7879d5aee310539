/*
 * Runs a child program for tests with stdin read from /dev/null and stdout and stderr sent to
 * pipes, gathers its output by polling, and collects its exit status. Start must succeed before
 * Poll or Finish; Finish reads until both pipes close or the timeout passes, then reaps the child.
 * A child still held when the object is destroyed is killed and reaped. EnvironmentWith builds the
 * environment list to pass to Start.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace sundrel::test {

// Keeps each current entry whose name is not in `changes`, then adds each change with a non-empty
// value, so {"HOME", ""} removes HOME and {"HOME", "/tmp"} replaces it.
std::vector<std::string> EnvironmentWith(const std::map<std::string, std::string>& changes) {
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) {
    const std::string text(*entry);
    // An entry with no '=' makes find return npos, so the whole entry is taken as its name.
    const std::string name = text.substr(0, text.find('='));
    if (changes.count(name) == 0)
      environment.push_back(text);
  }
  for (const auto& [name, value] : changes) {
    if (!value.empty())
      environment.push_back(name + "=" + value);
  }
  return environment;
}

// A pid still set means Finish did not reap the child; waitpid is retried on EINTR so no zombie is
// left behind.
CChildProcess::~CChildProcess() {
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
  }
  if (outFd_ >= 0)
    close(outFd_);
  if (errFd_ >= 0)
    close(errFd_);
}

bool CChildProcess::Start(const std::vector<std::string>& argv,
                          const std::vector<std::string>& environment) {
  int outPipe[2];
  int errPipe[2];
  // Close-on-exec keeps the parent's pipe ends out of the child; the dup2 onto stdout and stderr
  // clears that flag on the child's copies.
  if (pipe2(outPipe, O_CLOEXEC) != 0)
    return false;
  if (pipe2(errPipe, O_CLOEXEC) != 0) {
    close(outPipe[0]);
    close(outPipe[1]);
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, outPipe[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, errPipe[1], STDERR_FILENO);
  // The child starts with no signal blocked and default dispositions, whatever the test
  // program holds.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  sigset_t defaults;
  sigemptyset(&defaults);
  sigaddset(&defaults, SIGINT);
  sigaddset(&defaults, SIGTERM);
  sigaddset(&defaults, SIGPIPE);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &defaults);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<char*> args;
  for (const std::string& arg : argv)
    args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  std::vector<char*> env;
  for (const std::string& entry : environment)
    env.push_back(const_cast<char*>(entry.c_str()));
  env.push_back(nullptr);

  pid_t pid = -1;
  // posix_spawn does not search PATH, so argv[0] must be a path; it returns an error number
  // instead of setting errno, and argv.at throws on an empty argv.
  const int rc = posix_spawn(&pid, argv.at(0).c_str(), &actions, &attr, args.data(), env.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // The parent drops its write ends, so a read returns 0 once the child and its descendants close
  // theirs.
  close(outPipe[1]);
  close(errPipe[1]);
  if (rc != 0) {
    close(outPipe[0]);
    close(errPipe[0]);
    return false;
  }
  pid_ = pid;
  outFd_ = outPipe[0];
  errFd_ = errPipe[0];
  return true;
}

// Reads at most 64 KiB per stream on each call; a stream at end of file or failing with anything
// but EINTR is closed and set to -1, which poll then skips.
void CChildProcess::ReadAvailable(int waitMs) {
  pollfd fds[2] = {{outFd_, POLLIN, 0}, {errFd_, POLLIN, 0}};
  std::string* sinks[2] = {&result_.out, &result_.err};
  if (poll(fds, 2, waitMs) <= 0)
    return;
  for (int i = 0; i < 2; ++i) {
    if (fds[i].fd < 0 || (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0)
      continue;
    char buffer[65536];
    const ssize_t got = read(fds[i].fd, buffer, sizeof buffer);
    if (got > 0) {
      sinks[i]->append(buffer, static_cast<std::size_t>(got));
    } else if (got == 0 || errno != EINTR) {
      close(fds[i].fd);
      (i == 0 ? outFd_ : errFd_) = -1;
    }
  }
}

// Never blocks: it takes only what is already buffered and returns all stderr gathered so far.
const std::string& CChildProcess::Poll() {
  if (outFd_ >= 0 || errFd_ >= 0)
    ReadAvailable(0);
  return result_.err;
}

// Waits in 100 ms polls so the deadline is checked at least that often.
ProcessResult CChildProcess::Finish(std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while ((outFd_ >= 0 || errFd_ >= 0) && std::chrono::steady_clock::now() < deadline)
    ReadAvailable(100);
  if (pid_ > 0) {
    int status = 0;
    // Past the deadline the child is killed rather than waited for without end.
    if (outFd_ >= 0 || errFd_ >= 0)
      kill(pid_, SIGKILL);
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    if (WIFEXITED(status))
      result_.exitCode = WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
      result_.termSignal = WTERMSIG(status);
  }
  return result_;
}

// A failed start gives a default-built result, with no output read and no child reaped.
ProcessResult RunProcess(const std::vector<std::string>& argv,
                         const std::vector<std::string>& environment,
                         std::chrono::milliseconds timeout) {
  CChildProcess child;
  if (!child.Start(argv, environment))
    return {};
  return child.Finish(timeout);
}

}  // namespace sundrel::test
