#include "app/jobs/file_loader.h"

#include <sys/stat.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <span>
#include <system_error>
#include <utility>

#include "app/jobs/cue_import.h"
#include "app/jobs/file_list.h"
#include "app/jobs/file_types.h"
#include "app/jobs/natural_order.h"
#include "app/jobs/ordered_file_reads.h"
#include "app/jobs/settings.h"
#include "engine/tasks/left_out_bytes.h"

namespace sundrel {

std::string UnreadableFilesMessage(const std::vector<UnreadableFile>& files,
                                   const std::vector<CutShortFile>& cutShort) {
  constexpr std::size_t kMostNamed = 50;
  std::string text;
  const auto more = [&text](std::size_t count) {
    if (count > kMostNamed)
      text += "\n... and " + std::to_string(count - kMostNamed) + " more";
  };
  if (!files.empty()) {
    text = files.size() == 1
               ? "This file cannot be read as MPEG audio and is listed as \"Unknown\":"
               : "These files cannot be read as MPEG audio and are listed as \"Unknown\":";
    for (std::size_t i = 0; i < files.size() && i < kMostNamed; ++i)
      text += "\n" + files[i].path + ": " + files[i].reason;
    more(files.size());
  }
  if (!cutShort.empty()) {
    if (!text.empty())
      text += "\n\n";
    text += cutShort.size() == 1
                ? "This file is shorter than its header says and is listed with the frames present:"
                : "These files are shorter than their headers say and are listed with the frames "
                  "present:";
    for (std::size_t i = 0; i < cutShort.size() && i < kMostNamed; ++i)
      text += "\n" + CutShortLine(cutShort[i]);
    more(cutShort.size());
  }
  return text;
}

std::string CutShortLine(const CutShortFile& file) {
  return HeaderClaimLine(file.path, static_cast<std::int64_t>(file.headerSeconds),
                         static_cast<std::int64_t>(file.presentSeconds));
}

void IFileLoaderListener::OnUnreadableFiles(const std::vector<UnreadableFile>& files,
                                            const std::vector<CutShortFile>& cutShort) {
  OnMessage(UnreadableFilesMessage(files, cutShort), "Sundrel",
            files.empty() ? MessageIcon::kWarning : MessageIcon::kError);
}

LoadOptions LoadOptionsFromSettings(const CSettings& settings) {
  LoadOptions options;
  options.accurateLength = settings.measureExactLength;
  options.acceptedExtensions = AcceptedExtensions(settings.fileTypes);
  return options;
}

namespace {

// Entries of one folder in the order a file manager lists them: "2.mp3" before "10.mp3".
bool ByNaturalName(const std::filesystem::path& a, const std::filesystem::path& b) {
  return CompareNatural(a.filename().native(), b.filename().native()) < 0;
}

}  // namespace

// One load on the loader thread: what it reads, and its link back to the loader to learn
// whether it should go on.
class CFileLoader::CLoad : public IPromptsPort {
 public:
  CLoad(CFileLoader& loader, std::uint64_t id, const LoadOptions& options)
      : loader_(loader), id_(id), options_(options) {}

  bool Running() const { return loader_.running_.load() == id_; }
  bool Replaced() const { return loader_.newest_.load() != id_; }

  // Reads `files` ahead on several threads and hands their rows in this order.
  void AddFilesInOrder(std::span<const std::filesystem::path> files) {
    OrderedReadCalls calls;
    calls.read = [this](CFileInfoReader& reader, const std::filesystem::path& file) {
      return reader.Read(file, options_.accurateLength);
    };
    calls.goOn = [this] { return Running(); };
    calls.turn = [this](const std::filesystem::path& file) {
      loader_.PostProgress("Reading  " + file.string());
    };
    calls.hand = [this](CListEntry entry) {
      std::vector<CListEntry> rows;
      rows.push_back(std::move(entry));
      Hand(std::move(rows));
    };
    ReadFilesInOrder(files, FileReadThreads(), loader_.reader_, calls);
  }

  void ImportCue(const std::filesystem::path& sheet) {
    std::vector<CListEntry> rows;
    const CueEntryReader read = [&](const std::filesystem::path& file) {
      loader_.PostProgress("Reading  " + file.string());
      return loader_.reader_.Read(file, options_.accurateLength);
    };
    ImportCueSheet(sheet, true, options_.acceptedExtensions, read, *this, rows);
    if (!rows.empty())
      Hand(std::move(rows));
  }

  // Files are taken extension by extension, folders depth first, both by name, so a load
  // lists the same folder the same way every time.
  void AddFolder(const std::filesystem::path& top, bool subfolders) {
    std::set<std::pair<dev_t, ino_t>> visited;  // a folder linked into itself is read once
    std::vector<std::filesystem::path> pending{top};
    while (!pending.empty() && Running()) {
      const std::filesystem::path folder = std::move(pending.back());
      pending.pop_back();
      struct stat info {};
      if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) ||
          !visited.emplace(info.st_dev, info.st_ino).second)
        continue;
      loader_.PostProgress("Scanning  " + folder.string());

      std::vector<std::filesystem::path> files;
      std::vector<std::filesystem::path> folders;
      std::error_code error;
      std::filesystem::directory_iterator it(folder, error);
      for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError))
          folders.push_back(it->path());
        else if (it->is_regular_file(typeError) &&
                 HasAcceptedExtension(it->path(), options_.acceptedExtensions))
          files.push_back(it->path());
      }
      std::sort(files.begin(), files.end(), ByNaturalName);
      std::vector<std::filesystem::path> ordered;
      ordered.reserve(files.size());
      for (const std::string& extension : options_.acceptedExtensions) {
        for (const std::filesystem::path& file : files) {
          if (UpperExtension(file) == extension)
            ordered.push_back(file);
        }
      }
      AddFilesInOrder(ordered);
      if (!Running())
        return;
      if (subfolders) {
        std::sort(folders.begin(), folders.end(), ByNaturalName);
        pending.insert(pending.end(), folders.rbegin(), folders.rend());
      }
    }
  }

  // Paths in order, cue sheets imported and consecutive files read ahead on several threads.
  // A drop or paste (`dropped`) adds folders with their subfolders and skips files of other
  // extensions; Add Audio File(s) reads every other path as a file.
  void AddPaths(std::span<const std::filesystem::path> paths, bool dropped) {
    std::vector<std::filesystem::path> files;
    for (const std::filesystem::path& path : paths) {
      if (!Running())
        return;
      std::error_code error;
      const bool folder = dropped && std::filesystem::is_directory(path, error);
      if (!folder && !IsCueSheetPath(path)) {
        if (!dropped || HasAcceptedExtension(path, options_.acceptedExtensions))
          files.push_back(path);
        continue;
      }
      AddFilesInOrder(files);
      files.clear();
      if (!Running())
        return;
      if (folder)
        AddFolder(path, true);
      else
        ImportCue(path);
    }
    AddFilesInOrder(files);
  }

  // Messages of the reading go to the owner; the loader asks no questions.
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    Report report;
    report.kind = Report::Kind::kMessage;
    report.id = id_;
    report.text = text;
    report.caption = caption;
    report.icon = icon;
    loader_.Post(std::move(report));
  }
  // The unreadable files handed so far go to the owner in one report, once per load.
  void TellUnreadable() {
    if ((unreadable_.empty() && cutShort_.empty()) || Replaced())
      return;
    Report report;
    report.kind = Report::Kind::kUnreadable;
    report.id = id_;
    report.unreadable = std::move(unreadable_);
    unreadable_.clear();
    report.cutShort = std::move(cutShort_);
    cutShort_.clear();
    loader_.Post(std::move(report));
  }

  bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return false; }
  std::optional<std::string> AskSaveFile(const SaveFileRequest&) override { return std::nullopt; }

 private:
  // Hands finished rows to the owner, unless a newer load has taken the list over.
  void Hand(std::vector<CListEntry> rows) {
    if (Replaced())
      return;
    for (const CListEntry& row : rows) {
      if (row.unreadable)
        unreadable_.push_back({row.FullPath(), row.unreadableReason});
      else if (row.headerDuration > row.duration && !row.isCueTrack)
        cutShort_.push_back({row.FullPath(), row.headerDuration, row.duration});
    }
    Report report;
    report.kind = Report::Kind::kBatch;
    report.id = id_;
    report.rows = std::move(rows);
    loader_.Post(std::move(report));
  }

  CFileLoader& loader_;
  const std::uint64_t id_;
  const LoadOptions& options_;
  std::vector<UnreadableFile> unreadable_;  // handed rows listed as "Unknown", in order
  std::vector<CutShortFile> cutShort_;      // handed rows of files cut short, in order
};

CFileLoader::CFileLoader(CFileList& list, IFileLoaderListener& listener, std::function<void()> wake)
    : list_(list), listener_(listener), wake_(std::move(wake)) {}

CFileLoader::~CFileLoader() {
  Cancel();
  JoinThread();
}

void CFileLoader::AddFiles(std::vector<std::filesystem::path> files, const LoadOptions& options) {
  Start(Request{RequestKind::kFiles, std::move(files), false, options}, false);
}

void CFileLoader::AddFolder(std::filesystem::path folder, bool subfolders,
                            const LoadOptions& options) {
  Start(Request{RequestKind::kFolder, {std::move(folder)}, subfolders, options}, false);
}

void CFileLoader::SelectTreeFolder(std::filesystem::path folder, bool withSubfolders, bool keepRows,
                                   const LoadOptions& options) {
  std::error_code error;
  if (!std::filesystem::is_directory(folder, error))
    return;
  Start(Request{RequestKind::kFolder, {std::move(folder)}, withSubfolders, options}, !keepRows);
}

bool CFileLoader::AddPaths(std::vector<std::filesystem::path> paths, const LoadOptions& options) {
  if (IsLoading())
    return false;
  Start(Request{RequestKind::kPaths, std::move(paths), true, options}, false);
  return true;
}

bool CFileLoader::AddCueSheets(std::vector<std::filesystem::path> sheets,
                               const LoadOptions& options) {
  if (IsLoading())
    return false;
  Start(Request{RequestKind::kCueSheets, std::move(sheets), false, options}, false);
  return true;
}

void CFileLoader::Cancel() {
  std::lock_guard<std::mutex> lock(stateMutex_);
  running_.store(0);
  loading_.store(false);
}

void CFileLoader::JoinThread() {
  // Each load's thread joins the one it replaced, so the newest thread is the last to end.
  if (thread_.joinable())
    thread_.join();
}

void CFileLoader::Wait() {
  JoinThread();
  TakeFinished();
}

void CFileLoader::Post(Report report) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    reports_.push_back(std::move(report));
    wake = !woken_;
    woken_ = true;
  }
  if (wake && wake_)
    wake_();
}

void CFileLoader::PostProgress(std::string text) {
  bool wake = false;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    progress_ = std::move(text);
    progressWaiting_ = true;
    wake = !woken_;
    woken_ = true;
  }
  if (wake && wake_)
    wake_();
}

void CFileLoader::TakeFinished() {
  std::vector<Report> reports;
  std::optional<std::string> progress;
  {
    std::lock_guard<std::mutex> lock(reportMutex_);
    reports.swap(reports_);
    if (progressWaiting_)
      progress = std::move(progress_);
    progressWaiting_ = false;
    woken_ = false;
  }
  const std::uint64_t newest = newest_.load();
  const bool newestEnded = std::any_of(reports.begin(), reports.end(), [&](const Report& r) {
    return r.kind == Report::Kind::kFinished && r.id == newest;
  });
  if (progress && !newestEnded)
    listener_.OnProgress(*progress);

  // Batches that follow each other become one append, so a view hears of one insertion.
  std::vector<CListEntry> batch;
  const auto appendBatch = [&] {
    if (batch.empty())
      return;
    const std::size_t count = batch.size();
    const std::size_t first = list_.Append(std::move(batch));
    batch.clear();
    listener_.OnEntriesAdded(first, count);
  };
  for (Report& report : reports) {
    if (report.kind == Report::Kind::kBatch) {
      if (report.id == newest) {
        if (batch.empty())
          batch = std::move(report.rows);
        else
          batch.insert(batch.end(), std::make_move_iterator(report.rows.begin()),
                       std::make_move_iterator(report.rows.end()));
      }
      continue;
    }
    appendBatch();
    switch (report.kind) {
      case Report::Kind::kStarted:
        listener_.OnLoadStarted();
        break;
      case Report::Kind::kMessage:
        listener_.OnMessage(report.text, report.caption, report.icon);
        break;
      case Report::Kind::kUnreadable:
        if (report.id == newest)  // a replaced load's rows were dropped: nothing to name
          listener_.OnUnreadableFiles(report.unreadable, report.cutShort);
        break;
      case Report::Kind::kFinished: {
        const bool replaced = report.id != newest;
        if (!replaced)
          list_.Sort();
        if (report.id == pendingId_)
          pendingId_ = 0;
        listener_.OnLoadFinished(report.cancelled, replaced);
        break;
      }
      case Report::Kind::kBatch:
        break;
    }
  }
  appendBatch();
}

void CFileLoader::Start(Request request, bool clearFirst) {
  const std::uint64_t id = ++lastId_;
  pendingId_ = id;
  {
    // From here on the running load stops after its current file and its late rows are
    // dropped, so clearing the list below cannot be followed by rows of the old load.
    std::lock_guard<std::mutex> lock(stateMutex_);
    newest_.store(id);
    running_.store(id);
    loading_.store(true);
  }
  if (clearFirst)
    list_.RemoveAll();
  // The thread this load replaces is handed to the new one, which joins it first: one
  // loader at a time, and the caller never waits.
  auto previous = std::make_shared<std::thread>(std::move(thread_));
  try {
    thread_ = std::thread([this, id, previous, request = std::move(request)] {
      if (previous->joinable())
        previous->join();
      Run(id, request);
    });
  } catch (const std::system_error&) {
    // No thread to be had: the load does not happen.
    if (previous->joinable())
      previous->join();
    {
      std::lock_guard<std::mutex> lock(stateMutex_);
      if (newest_.load() == id) {
        running_.store(0);
        loading_.store(false);
      }
    }
    if (pendingId_ == id)
      pendingId_ = 0;
    listener_.OnMessage("An Error Occurred While Loading Files!", "Sundrel", MessageIcon::kError);
  }
}

void CFileLoader::Run(std::uint64_t id, const Request& request) {
  CLoad load(*this, id, request.options);
  Report started;
  started.kind = Report::Kind::kStarted;
  started.id = id;
  Post(std::move(started));
  bool failed = false;
  try {
    switch (request.kind) {
      case RequestKind::kFiles:
        load.AddPaths(request.paths, false);
        break;
      case RequestKind::kFolder:
        load.AddFolder(request.paths.front(), request.subfolders);
        break;
      case RequestKind::kPaths:
        load.AddPaths(request.paths, true);
        break;
      case RequestKind::kCueSheets:
        for (const std::filesystem::path& path : request.paths) {
          if (!load.Running())
            break;
          load.ImportCue(path);
        }
        break;
    }
  } catch (const std::exception&) {
    failed = true;
    load.ShowMessage("An Error Occurred While Loading Files!", "Sundrel", MessageIcon::kError);
  }

  load.TellUnreadable();
  Report finished;
  finished.kind = Report::Kind::kFinished;
  finished.id = id;
  {
    std::lock_guard<std::mutex> lock(stateMutex_);
    finished.cancelled = !failed && running_.load() != id;
    // The newest load clears the flag when it ends; a replaced one leaves it to its successor.
    if (newest_.load() == id) {
      running_.store(0);
      loading_.store(false);
    }
  }
  Post(std::move(finished));
}

}  // namespace sundrel
