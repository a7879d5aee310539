#include "engine/tasks/output_files.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <unordered_map>

namespace sundrel {

namespace fs = std::filesystem;

namespace {

// Renamed outputs are tried this many times before giving up (each try is a fresh
// MakeUniquePath, so only files appearing meanwhile use them up).
constexpr int kRenameAttempts = 100;

bool PathExists(const std::string& path) {
  std::error_code error;
  // A dangling symbolic link exists too: opening it would create its target.
  return fs::exists(fs::symlink_status(path, error));
}

fs::path Normalised(const std::string& path) {
  std::error_code error;
  fs::path absolute = fs::absolute(path, error);
  if (error)
    absolute = path;
  fs::path canonical = fs::weakly_canonical(absolute, error);
  return (error ? absolute : canonical).lexically_normal();
}

}  // namespace

std::string MakeUniquePath(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart)
    dot = path.size();
  const std::string stem = path.substr(0, dot);
  const std::string extension = path.substr(dot);
  for (long n = 2;; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!PathExists(candidate))
      return candidate;
  }
}

std::string OutputFolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {};
  if (slash == 0)
    return "/";
  return path.substr(0, slash);
}

bool CreateOutputFolder(const std::string& folder, int* error) {
  if (folder.empty())
    return true;
  std::error_code created;
  fs::create_directories(folder, created);
  std::error_code checked;
  if (fs::is_directory(folder, checked))
    return true;
  // The library's codes are the system's error numbers here. A file in the way of the last
  // folder may come back as no error at all: that is a file where a folder should be.
  if (error != nullptr)
    *error = created ? created.value() : ENOTDIR;
  return false;
}

std::string SystemErrorText(int error) {
  return std::generic_category().message(error);
}

bool IsSameFile(const std::string& a, const std::string& b) {
  // One stat per path: a cut asks this for every piece it writes, and the normalised
  // comparison below costs a readlink per path component.
  struct stat infoA {};
  struct stat infoB {};
  const bool existsA = ::stat(a.c_str(), &infoA) == 0;
  const bool missingA = !existsA && (errno == ENOENT || errno == ENOTDIR);
  const bool existsB = ::stat(b.c_str(), &infoB) == 0;
  const bool missingB = !existsB && (errno == ENOENT || errno == ENOTDIR);
  if (existsA && existsB)
    return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;
  // One path names a file and the other surely none: they cannot name the same one.
  if ((existsA && missingB) || (missingA && existsB))
    return false;
  return Normalised(a) == Normalised(b);
}

namespace {

// A folder is looked at for the leftovers of killed runs when a job writes into it, at
// most once a second: those come only from another run that died, while a cut may create
// its pieces there by the thousand.
constexpr auto kLeftoverScanInterval = std::chrono::seconds(1);

void RemoveLeftoversOf(const std::string& folder) {
  static std::mutex mutex;
  static std::unordered_map<std::string, std::chrono::steady_clock::time_point> lastScans;
  const auto now = std::chrono::steady_clock::now();
  const std::lock_guard lock(mutex);
  const auto last = lastScans.find(folder);
  if (last != lastScans.end() && now - last->second < kLeftoverScanInterval)
    return;
  lastScans[folder] = now;
  RemoveLeftoverTemporaries(folder);
}

// A name is free when no file has it and no task of the job has claimed it (a claimed
// output may not be on disk yet: it is written under its temporary name).
bool IsTaken(const std::string& path, const COutputClaims* claims) {
  return PathExists(path) || (claims && claims->IsClaimed(path));
}

// The first "<stem> (n)<ext>" of MakeUniquePath's series that is free.
std::string UniquePath(const std::string& path, const COutputClaims* claims) {
  if (!claims)
    return MakeUniquePath(path);
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart)
    dot = path.size();
  for (long n = 2;; ++n) {
    std::string candidate = path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
    if (!IsTaken(candidate, claims))
      return candidate;
  }
}

COutputCreation CreateOutputFileAs(const std::string& path, int fileExists,
                                   std::span<const std::string> sourcePaths,
                                   std::span<const std::string> writtenPaths,
                                   const COutputClaims* claims) {
  COutputCreation result;
  result.requested = path;
  // "isSource": a file this call must never replace, whatever the rule.
  bool isSource = (claims && claims->IsClaimed(path)) ||
                  std::find(writtenPaths.begin(), writtenPaths.end(), path) != writtenPaths.end();
  for (const std::string& source : sourcePaths) {
    if (isSource)
      break;
    if (IsSameFile(path, source))
      isSource = true;
  }

  std::string target = path;
  if (!isSource && claims && claims->IsKeptFile(path)) {
    // The interrupted run's own output, made again: it is replaced.
    result.replace = true;
  } else if (isSource || PathExists(path)) {
    if (fileExists == kFileExistsStop) {
      result.status = COutputCreation::kExistsStop;
      result.path = path;
      return result;
    }
    if (fileExists == kFileExistsOverwrite && !isSource)
      result.replace = true;
    else
      target = UniquePath(path, claims);
  } else if (fileExists == kFileExistsOverwrite) {
    // A file that appears under the name before the output is published is written over
    // as one that was there.
    result.replace = true;
  }
  result.path = target;
  const int error = result.staged.Create(target, result.file);
  if (error != 0) {
    result.status = COutputCreation::kCreateFailed;
    result.error = error;
    return result;
  }
  result.status = COutputCreation::kCreated;
  return result;
}

}  // namespace

COutputCreation CreateOutputFile(const std::string& path, int fileExists,
                                 std::span<const std::string> sourcePaths,
                                 std::span<const std::string> writtenPaths, COutputClaims* claims) {
  std::unique_lock<std::mutex> claimLock;
  if (claims)
    claimLock = claims->Lock();
  if (claims) {
    if (std::optional<std::string> kept = claims->TakeKept(path)) {
      COutputCreation result;
      result.requested = path;
      result.path = std::move(*kept);
      result.status = COutputCreation::kKept;
      return result;
    }
  }
  RemoveLeftoversOf(OutputFolderOf(path));
  COutputCreation result = CreateOutputFileAs(path, fileExists, sourcePaths, writtenPaths, claims);
  if (claims && result.status == COutputCreation::kCreated)
    claims->Claim(result.path);
  return result;
}

PublishStatus PublishOutput(COutputCreation& creation, int fileExists, COutputClaims* claims) {
  for (int attempt = 0; attempt < kRenameAttempts; ++attempt) {
    if (claims) {
      // Recorded before the rename: a run killed in between has either a temporary file
      // (done again on resume) or the recorded file under its final name (kept).
      if (std::optional<PublishedOutput> identity =
              ReadOutputIdentity(creation.staged.TemporaryPath())) {
        identity->requested = creation.requested;
        identity->path = creation.staged.FinalPath();
        claims->NotePublishing(*identity);
      }
    }
    const int error = creation.staged.Publish(creation.replace);
    if (error == 0) {
      creation.path = creation.staged.FinalPath();
      return PublishStatus::kPublished;
    }
    if (error != EEXIST) {
      creation.error = error;
      return PublishStatus::kFailed;
    }
    // Another program made a file of this name while the output was written.
    if (fileExists == kFileExistsStop)
      return PublishStatus::kExistsStop;
    std::unique_lock<std::mutex> claimLock;
    if (claims)
      claimLock = claims->Lock();
    const std::string next = UniquePath(creation.requested, claims);
    if (claims) {
      claims->Release(creation.staged.FinalPath());
      claims->Claim(next);
    }
    creation.staged.SetFinalPath(next);
    creation.path = next;
  }
  creation.error = EEXIST;
  return PublishStatus::kFailed;
}

}  // namespace sundrel
