#include "cli/list_loading.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <filesystem>

#include "cli/interrupt.h"

namespace sundrel::cli {

namespace {

namespace fs = std::filesystem;

class CLoadListener : public IFileLoaderListener {
 public:
  CLoadListener(CCliPrompts& prompts, bool nameUnreadable)
      : prompts_(prompts), nameUnreadable_(nameUnreadable) {}
  void OnEntriesAdded(std::size_t, std::size_t) override {}
  void OnProgress(const std::string&) override {}
  void OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    prompts_.ShowMessage(text, caption, icon);
  }
  void OnUnreadableFiles(const std::vector<UnreadableFile>& files,
                         const std::vector<CutShortFile>& cutShort) override {
    if (!nameUnreadable_)
      return;
    for (const UnreadableFile& file : files)
      prompts_.Note(file.path + " is listed as Unknown: " + file.reason);
    for (const CutShortFile& file : cutShort)
      prompts_.Note(CutShortLine(file));
  }
  void OnLoadFinished(bool, bool) override {}

 private:
  CCliPrompts& prompts_;
  bool nameUnreadable_;
};

// The loader's wake on the command line: a counter descriptor that the main thread waits on
// in poll(), beside the interrupt's pipe.
class CLoadWake {
 public:
  CLoadWake() : fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  ~CLoadWake() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  CLoadWake(const CLoadWake&) = delete;
  CLoadWake& operator=(const CLoadWake&) = delete;

  bool valid() const { return fd_ >= 0; }
  // Loader thread.
  void Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
  }
  // Main thread: until a wake or a signal.
  void Wait() {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {InterruptFd(), POLLIN, 0}};
    const nfds_t count = fds[1].fd >= 0 ? 2 : 1;
    while (::poll(fds, count, -1) < 0 && errno == EINTR) {
      if (InterruptRequested())
        return;
    }
    std::uint64_t value = 0;
    [[maybe_unused]] const ssize_t read = ::read(fd_, &value, sizeof value);
  }

 private:
  int fd_;
};

// Takes the loader's reports until its load has ended; false when an interrupt cancelled it.
bool WaitForLoad(CFileLoader& loader, CLoadWake& wake) {
  if (!wake.valid()) {
    // No descriptor to be had: the load is waited for whole, and an interrupt ends it late.
    loader.Wait();
    return !InterruptRequested();
  }
  loader.TakeFinished();
  while (loader.HasPendingWork()) {
    if (InterruptRequested()) {
      loader.Cancel();
      loader.Wait();
      return false;
    }
    wake.Wait();
    loader.TakeFinished();
  }
  return !InterruptRequested();
}

}  // namespace

LoadResult LoadPaths(CFileList& list, const std::vector<std::string>& paths, bool recursive,
                     const LoadOptions& options, CCliPrompts& prompts, bool nameUnreadable) {
  LoadResult result;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!fs::exists(path, error)) {
      result.status = LoadStatus::kMissingPath;
      result.missingPath = path;
      return result;
    }
  }

  CLoadListener listener(prompts, nameUnreadable);
  CLoadWake wake;
  CFileLoader loader(list, listener, [&wake] {
    if (wake.valid())
      wake.Wake();
  });
  std::vector<fs::path> files;
  const auto flushFiles = [&] {
    if (files.empty())
      return true;
    loader.AddFiles(std::move(files), options);
    files.clear();
    return WaitForLoad(loader, wake);
  };
  for (const std::string& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      if (!flushFiles()) {
        result.status = LoadStatus::kInterrupted;
        return result;
      }
      loader.AddFolder(fs::absolute(path, error).lexically_normal(), recursive, options);
      if (!WaitForLoad(loader, wake)) {
        result.status = LoadStatus::kInterrupted;
        return result;
      }
    } else {
      // "dir/./a.mp3" and "dir/a.mp3" are one entry, shown with one path.
      files.push_back(fs::absolute(path, error).lexically_normal());
    }
  }
  if (!flushFiles())
    result.status = LoadStatus::kInterrupted;
  return result;
}

}  // namespace sundrel::cli
