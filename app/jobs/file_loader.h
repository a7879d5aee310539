// Loading files into the list on the loader thread: Add Audio File(s), Add Folder (with or
// without subfolders), a folder picked in the folder tree, Paste and drop, and Add Cue
// File(s). One load runs at a time. A new load asks the running one to stop and starts once
// it has ended, without the caller waiting for it: the thread that runs the window never
// blocks on file reading. Finished rows are handed to the list as they come; the list sorts
// itself when a load ends.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/prompts.h"

namespace sundrel {

class CFileList;
struct CSettings;

// What a load needs of the settings.
struct LoadOptions {
  bool accurateLength = false;  // "AccLen": exact frame counts, reading whole files
  std::vector<std::string> acceptedExtensions = {"MP1", "MP2", "MP3"};  // from "Filter"
};

LoadOptions LoadOptionsFromSettings(const CSettings& settings);

// How the loader reports to its owner. Every call comes on the loader thread; a window
// posts them on to its own thread and never makes the loader wait for that thread (the
// window may itself be waiting for the loader, when it closes).
class IFileLoaderListener {
 public:
  virtual ~IFileLoaderListener() = default;
  // A load has begun: the list stops redrawing, the caption reads "Loading files, this may
  // takes up to minutes, please wait...", and the "Processing Audio Files..." box shows if
  // the load still runs 500 ms later.
  virtual void OnLoadStarted() {}
  // Rows [first, first + count) have been appended to the list.
  virtual void OnEntriesAdded(std::size_t first, std::size_t count) = 0;
  // The processing box's caption: "Reading  " + a file's path, "Scanning  " + a folder.
  virtual void OnProgress(const std::string& text) = 0;
  // A message for the user ("Trouble with mpg123: %s", a cue sheet's refusal, "An Error
  // Occurred While Loading Files!"), to be shown as IPromptsPort::ShowMessage shows it. The
  // one exception to the loader thread: when no thread could be started for a load, this
  // comes on the thread that asked for the load.
  virtual void OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // The load has ended: all done, cancelled, or replaced by a newer load (`replaced`; its
  // late rows were dropped and the list was left to the newer load). Unless replaced, the
  // list has been sorted by its sort keys.
  virtual void OnLoadFinished(bool cancelled, bool replaced) = 0;
};

class CFileLoader {
 public:
  // The loader adds to `list` and reports to `listener`; both outlive it.
  CFileLoader(CFileList& list, IFileLoaderListener& listener);
  // Cancels the running load and waits for it to end.
  ~CFileLoader();
  CFileLoader(const CFileLoader&) = delete;
  CFileLoader& operator=(const CFileLoader&) = delete;

  // The commands below are called from one thread (the window's). Each but AddPaths and
  // AddCueSheets starts a new load, replacing a running one.

  // Add Audio File(s): each file in turn as AddOneFile reads it (a ".cue" file is imported).
  void AddFiles(std::vector<std::filesystem::path> files, const LoadOptions& options);
  // Add Folder excluding / including Subfolders: the folder's files of each accepted
  // extension in the order "MP1", "MP2", "MP3" (letter case ignored, by name within each),
  // then with `subfolders` each subfolder, by name, the same way. The list is not cleared.
  void AddFolder(std::filesystem::path folder, bool subfolders, const LoadOptions& options);
  // A folder picked in the folder tree: unless `keepRows` (Shift held) the list is cleared
  // first; then AddFolder, with subfolders when `withSubfolders` (Ctrl held). Does nothing
  // when the folder does not exist.
  void SelectTreeFolder(std::filesystem::path folder, bool withSubfolders, bool keepRows,
                        const LoadOptions& options);
  // Paste and drop: folders are added with their subfolders, files of an accepted extension
  // one by one, ".cue" files imported, anything else ignored. Dropped (returns false) while
  // a load runs.
  bool AddPaths(std::vector<std::filesystem::path> paths, const LoadOptions& options);
  // Add Cue File(s): each sheet imported in turn. Does nothing (returns false) while a load
  // runs.
  bool AddCueSheets(std::vector<std::filesystem::path> sheets, const LoadOptions& options);

  // The processing box's Cancel: the load ends after the file being read.
  void Cancel();
  // Set from the start of a load until it ends or is cancelled.
  bool IsLoading() const { return loading_.load(); }
  // Waits until no load runs (closing, tests).
  void Wait();

 private:
  enum class RequestKind { kFiles, kFolder, kPaths, kCueSheets };
  struct Request {
    RequestKind kind = RequestKind::kFiles;
    std::vector<std::filesystem::path> paths;
    bool subfolders = false;
    LoadOptions options;
  };
  class CLoad;

  void Start(Request request, bool clearFirst);
  void Run(std::uint64_t id, const Request& request);

  CFileList& list_;
  IFileLoaderListener& listener_;
  CFileInfoReader reader_;  // used by the loader thread only
  std::thread thread_;
  std::uint64_t lastId_ = 0;  // window thread only
  // The load states below change together under stateMutex_ and are read without it.
  std::mutex stateMutex_;
  std::atomic<std::uint64_t> running_{0};  // id of the load allowed to go on; 0 = none
  std::atomic<std::uint64_t> newest_{0};   // id of the newest load started
  std::atomic<bool> loading_{false};
};

}  // namespace sundrel
