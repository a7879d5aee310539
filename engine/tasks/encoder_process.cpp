#include "engine/tasks/encoder_process.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <thread>

extern char** environ;

#include "engine/tasks/output_write_hook.h"

namespace sundrel {

namespace {

// The pipe's buffer is raised to this when the system allows it, so the encoder and the
// producer threads rarely wait for each other.
constexpr int kPipeBufferBytes = 1 << 20;
// How often a write into a full pipe asks whether to go on, and a stop looks at the child.
constexpr int kWritePollMs = 100;
constexpr auto kStopPoll = std::chrono::milliseconds(10);
// How often a write that found the pipe full looks whether the child has read enough.
constexpr auto kDrainPoll = std::chrono::milliseconds(1);

// Waits after a write found the pipe full until the child has read half of it, or for
// `timeoutMs` (-1: no limit). Waking as soon as there is room would wake this thread for
// every page the child reads and hand the pipe over a few KiB at a time: both processes
// would spend their time switching.
void WaitForRoom(int fd, int timeoutMs) {
  pollfd ready{fd, POLLOUT, 0};
  if (poll(&ready, 1, timeoutMs) <= 0 || (ready.revents & POLLOUT) == 0)
    return;  // timed out, or the child is gone (the next write says so)
  const int capacity = fcntl(fd, F_GETPIPE_SZ);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  int queued = 0;
  while (capacity > 0 && ioctl(fd, FIONREAD, &queued) == 0 && queued > capacity / 2 &&
         (timeoutMs < 0 || std::chrono::steady_clock::now() < deadline)) {
    std::this_thread::sleep_for(kDrainPoll);
    ready.revents = 0;
    if (poll(&ready, 1, 0) < 0 || (ready.revents & (POLLERR | POLLHUP)) != 0)
      return;  // the child closed its input: the next write says so
  }
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::string OwnFolder() {
  std::error_code ec;
  std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::string() : self.parent_path().string();
}

// The program's environment with LC_ALL set to C.UTF-8.
std::vector<std::string> ChildEnvironment() {
  std::vector<std::string> env;
  for (char** entry = environ; entry && *entry; ++entry) {
    std::string_view text(*entry);
    if (text.substr(0, 7) != "LC_ALL=")
      env.emplace_back(text);
  }
  env.emplace_back("LC_ALL=C.UTF-8");
  return env;
}

std::vector<char*> PointerArray(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  pointers.reserve(strings.size() + 1);
  for (auto& s : strings)
    pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

void CloseQuietly(int& fd) {
  if (fd >= 0)
    close(fd);
  fd = -1;
}

// Holds SIGPIPE back for the calling thread; a SIGPIPE raised meanwhile (the child has
// gone) is taken off the thread's pending set before the old mask comes back.
class SigpipeHold {
 public:
  SigpipeHold() {
    sigemptyset(&set_);
    sigaddset(&set_, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &set_, &old_);
  }
  ~SigpipeHold() {
    if (raised_) {
      const timespec zero{0, 0};
      while (sigtimedwait(&set_, nullptr, &zero) == SIGPIPE) {
      }
    }
    pthread_sigmask(SIG_SETMASK, &old_, nullptr);
  }
  void Raised() { raised_ = true; }

 private:
  sigset_t set_;
  sigset_t old_;
  bool raised_ = false;
};

}  // namespace

std::string FindProgram(const std::string& name) {
  if (name.empty() || name.find('/') != std::string::npos)
    return IsExecutableFile(name) ? name : std::string();
  const std::string own = OwnFolder();
  if (!own.empty() && IsExecutableFile(own + "/" + name))
    return own + "/" + name;
  const char* path = std::getenv("PATH");
  std::string_view folders = path ? path : "/usr/local/bin:/usr/bin:/bin";
  while (true) {
    const std::size_t colon = folders.find(':');
    // An empty PATH entry names the current folder.
    const std::string_view folder = colon == 0 || folders.empty() ? "." : folders.substr(0, colon);
    const std::string candidate = std::string(folder) + "/" + name;
    if (IsExecutableFile(candidate))
      return candidate;
    if (colon == std::string_view::npos)
      break;
    folders.remove_prefix(colon + 1);
  }
  return {};
}

CEncoderProcess::~CEncoderProcess() {
  CloseInput();
  Wait();
}

CEncoderProcess::StartResult CEncoderProcess::Start(const std::string& programPath,
                                                    const std::vector<std::string>& args) {
  if (pid_ > 0 || input_ >= 0)
    return {StartStep::kSpawn, EBUSY};
  int fds[2] = {-1, -1};
  if (pipe2(fds, O_CLOEXEC) != 0)
    return {StartStep::kPipe, errno};
  fcntl(fds[1], F_SETPIPE_SZ, kPipeBufferBytes);  // a smaller buffer still works

  if (programPath.empty() || args.empty()) {
    close(fds[0]);
    close(fds[1]);
    return {StartStep::kSpawn, ENOENT};
  }

  std::vector<std::string> argStrings = args;
  std::vector<std::string> envStrings = ChildEnvironment();
  std::vector<char*> argv = PointerArray(argStrings);
  std::vector<char*> envp = PointerArray(envStrings);

  // Tells the parent why the child could not run the program (its errno), and closes by
  // itself once the program runs.
  int report[2] = {-1, -1};
  if (pipe2(report, O_CLOEXEC) != 0) {
    const int error = errno;
    close(fds[0]);
    close(fds[1]);
    return {StartStep::kPipe, error};
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid == 0) {
    // Only calls that are safe after a fork of a threaded program, up to exec.
    close(report[0]);
    // The encoder dies with the program: a killed job never leaves it finishing a file.
    // (The signal comes when the forking thread ends; that thread waits for the encoder.)
    // Should the program have gone before the request took hold, it ends at once.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent)
      _exit(127);
    // A process group of its own: Ctrl-C on a terminal goes to the foreground group, and
    // the encoder must not die of it before the program has cancelled the task and closed
    // its input (the user would read "Broken pipe" instead of a clean cancel).
    setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    signal(SIGPIPE, SIG_DFL);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    int error = 0;
    // dup2 leaves the copy on standard input without close-on-exec; a pipe end that is
    // standard input already keeps its flag, which is taken off here.
    if (fds[0] == STDIN_FILENO ? fcntl(STDIN_FILENO, F_SETFD, 0) < 0
                               : dup2(fds[0], STDIN_FILENO) < 0)
      error = errno;
    const int devNull = error ? -1 : open("/dev/null", O_WRONLY);
    if (!error && devNull < 0)
      error = errno;
    if (!error && (dup2(devNull, STDOUT_FILENO) < 0 || dup2(devNull, STDERR_FILENO) < 0))
      error = errno;
    if (!error) {
      execve(programPath.c_str(), argv.data(), envp.data());
      error = errno;
    }
    [[maybe_unused]] const ssize_t written = write(report[1], &error, sizeof error);
    _exit(127);
  }
  const int forkError = pid < 0 ? errno : 0;
  close(report[1]);
  close(fds[0]);
  if (pid < 0) {
    close(report[0]);
    close(fds[1]);
    return {StartStep::kSpawn, forkError};
  }
  int childError = 0;
  ssize_t got;
  do {
    got = read(report[0], &childError, sizeof childError);
  } while (got < 0 && errno == EINTR);
  close(report[0]);
  if (got == static_cast<ssize_t>(sizeof childError)) {
    // The program did not start: the child has ended already.
    close(fds[1]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return {StartStep::kSpawn, childError};
  }
  pid_ = pid;
  input_ = fds[1];
  // Writes never block in the kernel: a full pipe is waited on in Write, where a cancel can
  // be seen.
  fcntl(input_, F_SETFL, fcntl(input_, F_GETFL) | O_NONBLOCK);
  return {};
}

int CEncoderProcess::Write(const void* data, std::size_t bytes,
                           const std::function<bool()>& keepGoing) {
  if (input_ < 0)
    return EBADF;
  SigpipeHold hold;
  const char* p = static_cast<const char*>(data);
  while (bytes > 0) {
    const ssize_t n = write(input_, p, bytes);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      if (errno == EAGAIN || errno == EWOULDBLOCK) {
        if (keepGoing && !keepGoing())
          return ECANCELED;
        WaitForRoom(input_, keepGoing ? kWritePollMs : -1);
        continue;
      }
      const int error = errno;
      if (error == EPIPE)
        hold.Raised();
      return error;
    }
    p += n;
    bytes -= static_cast<std::size_t>(n);
  }
  NoteOutputWrite();
  return 0;
}

void CEncoderProcess::CloseInput() {
  CloseQuietly(input_);
}

int CEncoderProcess::Stop(std::chrono::milliseconds grace) {
  CloseInput();
  for (const int signal : {0, SIGTERM}) {
    if (pid_ <= 0)
      return -1;
    if (signal != 0)
      kill(pid_, signal);
    const auto end = std::chrono::steady_clock::now() + grace;
    while (true) {
      int status = 0;
      const pid_t done = waitpid(pid_, &status, WNOHANG);
      if (done == pid_) {
        pid_ = -1;
        return status;
      }
      if (done < 0 && errno != EINTR) {
        pid_ = -1;
        return -1;
      }
      if (std::chrono::steady_clock::now() >= end)
        break;
      std::this_thread::sleep_for(kStopPoll);
    }
  }
  kill(pid_, SIGKILL);
  return Wait();
}

int CEncoderProcess::Wait() {
  if (pid_ <= 0)
    return -1;
  int status = 0;
  while (waitpid(pid_, &status, 0) < 0) {
    if (errno != EINTR) {
      status = -1;
      break;
    }
  }
  pid_ = -1;
  return status;
}

}  // namespace sundrel
