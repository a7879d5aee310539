// Loading files into the list on the loader thread: Add Audio File(s), Add Folder (with or
// without subfolders), a folder picked in the folder tree, Paste and drop, and Add Cue
// File(s). One load runs at a time. A new load asks the running one to stop and starts once
// it has ended, without the caller waiting for it: the thread that runs the window never
// blocks on file reading. The loader thread reads files into finished batches of rows and
// calls the wake callback; the owner of the list answers on its own thread with
// TakeFinished, which appends the batches and tells the listener. When a load ends, the owner
// sorts the list in the same way.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/list_entry.h"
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

// A file that a load lists as "Unknown", and why (CListEntry::unreadableReason).
struct UnreadableFile {
  std::string path;
  std::string reason;
};

// A file whose VBR header claims more than the frames it holds (one cut short): the list
// shows the length of the frames present (CListEntry::headerDuration).
struct CutShortFile {
  std::string path;
  double headerSeconds = 0;
  double presentSeconds = 0;
};

// The one message that names a load's unreadable files, each on a line of its own with its
// reason, then the files cut short, each with what its header claims and what is there
// ("<file>: its header claims 00:03:00, the frames present last 00:01:00"); the first 50 of
// each, then how many more.
std::string UnreadableFilesMessage(const std::vector<UnreadableFile>& files,
                                   const std::vector<CutShortFile>& cutShort = {});
// The line of one file cut short.
std::string CutShortLine(const CutShortFile& file);

// How the loader reports to its owner. Every call comes on the owner thread, from
// CFileLoader::TakeFinished; the loader thread never calls it.
class IFileLoaderListener {
 public:
  virtual ~IFileLoaderListener() = default;
  // A load has begun: the list stops redrawing, the caption reads "Loading files, this may
  // takes up to minutes, please wait...", and the "Processing Audio Files..." box shows if
  // the load still runs 500 ms later.
  virtual void OnLoadStarted() {}
  // Rows [first, first + count) have been appended to the list.
  virtual void OnEntriesAdded(std::size_t first, std::size_t count) = 0;
  // The processing box's caption: "Reading  " + a file's path, "Scanning  " + a folder. Only
  // the latest text is told when several came since the owner last took them.
  virtual void OnProgress(const std::string& text) = 0;
  // A message for the user ("Trouble with mpg123: %s", a cue sheet's refusal, "An Error
  // Occurred While Loading Files!"), to be shown as IPromptsPort::ShowMessage shows it.
  virtual void OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) = 0;
  // The files of the load that are listed as "Unknown", and those cut short, each in list
  // order, told once just before the load's end (never one message per file). By default
  // OnMessage shows UnreadableFilesMessage of them, with an error icon when a file is
  // unreadable, else a warning icon.
  virtual void OnUnreadableFiles(const std::vector<UnreadableFile>& files,
                                 const std::vector<CutShortFile>& cutShort);
  // The load has ended: all done, cancelled, or replaced by a newer load (`replaced`; its
  // late rows were dropped and the list was left to the newer load). Unless replaced, the
  // list has been sorted by its sort keys.
  virtual void OnLoadFinished(bool cancelled, bool replaced) = 0;
};

class CFileLoader {
 public:
  // The loader adds to `list` and reports to `listener`; both outlive it. `wake` is called on
  // the loader thread when something waits to be taken and nothing waited before: the owner
  // answers by calling TakeFinished on its own thread soon (a window queues one call to its
  // thread; a command line wakes its main thread). It must not call back into the loader.
  CFileLoader(CFileList& list, IFileLoaderListener& listener, std::function<void()> wake = {});
  // Cancels the running load and waits for it to end.
  ~CFileLoader();
  CFileLoader(const CFileLoader&) = delete;
  CFileLoader& operator=(const CFileLoader&) = delete;

  // The commands below and TakeFinished are called from the list's owner thread. Each but AddPaths
  // and AddCueSheets starts a new load, replacing a running one.

  // Add Audio File(s): each file in turn as AddOneFile reads it (a ".cue" file is imported).
  void AddFiles(std::vector<std::filesystem::path> files, const LoadOptions& options);
  // Add Folder excluding / including Subfolders: the folder's files of each accepted
  // extension in the order "MP1", "MP2", "MP3" (letter case ignored, by name within each, in
  // natural order: "2.mp3" before "10.mp3"), then with `subfolders` each subfolder, by name,
  // the same way. The list is not cleared.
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
  // Appends the finished batches of the newest load to the list (batches of a load that a
  // newer one replaced are dropped), sorts the list when a load has ended, and tells the
  // listener what happened, in order.
  void TakeFinished();
  // Whether a load has been asked for whose end TakeFinished has not told yet.
  bool HasPendingWork() const { return pendingId_ != 0; }
  // Waits until no load runs, then takes what it left (tests, closing).
  void Wait();

 private:
  enum class RequestKind { kFiles, kFolder, kPaths, kCueSheets };
  // What the loader thread hands over, in order.
  struct Report {
    enum class Kind { kStarted, kBatch, kMessage, kUnreadable, kFinished } kind = Kind::kBatch;
    std::uint64_t id = 0;
    std::vector<CListEntry> rows;            // kBatch
    std::string text;                        // kMessage
    std::vector<UnreadableFile> unreadable;  // kUnreadable
    std::vector<CutShortFile> cutShort;      // kUnreadable
    std::string caption;
    MessageIcon icon = MessageIcon::kNone;
    bool cancelled = false;  // kFinished
  };
  struct Request {
    RequestKind kind = RequestKind::kFiles;
    std::vector<std::filesystem::path> paths;
    bool subfolders = false;
    LoadOptions options;
  };
  class CLoad;

  void Start(Request request, bool clearFirst);
  void Run(std::uint64_t id, const Request& request);
  // Loader thread: queues a report and wakes the owner when the queue was empty.
  void Post(Report report);
  void PostProgress(std::string text);
  void JoinThread();

  CFileList& list_;
  IFileLoaderListener& listener_;
  std::function<void()> wake_;
  CFileInfoReader reader_;  // used by the loader thread only
  std::thread thread_;
  std::uint64_t lastId_ = 0;     // owner thread only
  std::uint64_t pendingId_ = 0;  // owner thread only: the newest load not yet told ended
  // Reports waiting for the owner, under reportMutex_.
  std::mutex reportMutex_;
  std::vector<Report> reports_;
  std::string progress_;
  bool progressWaiting_ = false;
  bool woken_ = false;  // the wake has been called and TakeFinished has not run since
  // The load states below change together under stateMutex_ and are read without it.
  std::mutex stateMutex_;
  std::atomic<std::uint64_t> running_{0};  // id of the load allowed to go on; 0 = none
  std::atomic<std::uint64_t> newest_{0};   // id of the newest load started
  std::atomic<bool> loading_{false};
};

}  // namespace sundrel
