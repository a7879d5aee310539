#include "cli/list_loading.h"

#include <poll.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "cli/interrupt.h"

namespace sundrel::cli {

namespace {

namespace fs = std::filesystem;

class CLoadListener : public IFileLoaderListener {
 public:
  explicit CLoadListener(CCliPrompts& prompts) : prompts_(prompts) {}
  void OnEntriesAdded(std::size_t, std::size_t) override {}
  void OnProgress(const std::string&) override {}
  void OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    prompts_.ShowMessage(text, caption, icon);
  }
  void OnLoadFinished(bool, bool) override {}

 private:
  CCliPrompts& prompts_;
};

// Waits for the running load; false when an interrupt cancelled it.
bool WaitForLoad(CFileLoader& loader) {
  while (loader.IsLoading()) {
    if (InterruptRequested()) {
      loader.Cancel();
      loader.Wait();
      return false;
    }
    // The interrupt's pipe wakes the wait at once; the timeout notices the load's end.
    if (const int fd = InterruptFd(); fd >= 0) {
      pollfd wake{fd, POLLIN, 0};
      poll(&wake, 1, 20);
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  loader.Wait();
  return !InterruptRequested();
}

}  // namespace

LoadResult LoadPaths(CFileList& list, const std::vector<std::string>& paths, bool recursive,
                     const LoadOptions& options, CCliPrompts& prompts) {
  LoadResult result;
  for (const std::string& path : paths) {
    std::error_code error;
    if (!fs::exists(path, error)) {
      result.status = LoadStatus::kMissingPath;
      result.missingPath = path;
      return result;
    }
  }

  CLoadListener listener(prompts);
  CFileLoader loader(list, listener);
  std::vector<fs::path> files;
  const auto flushFiles = [&] {
    if (files.empty())
      return true;
    loader.AddFiles(std::move(files), options);
    files.clear();
    return WaitForLoad(loader);
  };
  for (const std::string& path : paths) {
    std::error_code error;
    if (fs::is_directory(path, error)) {
      if (!flushFiles()) {
        result.status = LoadStatus::kInterrupted;
        return result;
      }
      loader.AddFolder(fs::absolute(path, error).lexically_normal(), recursive, options);
      if (!WaitForLoad(loader)) {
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
