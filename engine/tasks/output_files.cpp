#include "engine/tasks/output_files.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <system_error>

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

int OpenDescriptor(const std::string& path, int flags) {
  int fd;
  do {
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  } while (fd < 0 && errno == EINTR);
  return fd;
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

COutputCreation CreateOutputFileAs(const std::string& path, int fileExists,
                                   std::span<const std::string> sourcePaths,
                                   std::span<const std::string> writtenPaths, bool claimed) {
  COutputCreation result;
  // "isSource": a file this call must never truncate, whatever the rule.
  bool isSource =
      claimed || std::find(writtenPaths.begin(), writtenPaths.end(), path) != writtenPaths.end();
  for (const std::string& source : sourcePaths) {
    if (isSource)
      break;
    if (IsSameFile(path, source))
      isSource = true;
  }

  std::string target = path;
  int flags = O_EXCL;
  if (isSource || PathExists(path)) {
    if (fileExists == kFileExistsStop) {
      result.status = COutputCreation::kExistsStop;
      result.path = path;
      return result;
    }
    if (fileExists == kFileExistsOverwrite && !isSource)
      flags = O_TRUNC;
    else
      target = MakeUniquePath(path);
  }

  int fd = OpenDescriptor(target, flags);
  // A new name (the given one or a renamed one) is created exclusively; when some other
  // program creates it meanwhile, the next free name is taken instead.
  for (int attempt = 0; fd < 0 && errno == EEXIST && flags == O_EXCL && attempt < kRenameAttempts;
       ++attempt) {
    if (fileExists == kFileExistsStop) {
      result.status = COutputCreation::kExistsStop;
      result.path = target;
      return result;
    }
    if (fileExists == kFileExistsOverwrite && !isSource && target == path) {
      flags = O_TRUNC;
    } else {
      target = MakeUniquePath(path);
    }
    fd = OpenDescriptor(target, flags);
  }
  result.path = target;
  if (fd < 0) {
    result.status = COutputCreation::kCreateFailed;
    result.error = errno;
    return result;
  }
  result.status = COutputCreation::kCreated;
  result.file = CTaskFile(fd, target);
  return result;
}

}  // namespace

COutputCreation CreateOutputFile(const std::string& path, int fileExists,
                                 std::span<const std::string> sourcePaths,
                                 std::span<const std::string> writtenPaths, COutputClaims* claims) {
  std::unique_lock<std::mutex> claimLock;
  if (claims)
    claimLock = claims->Lock();
  COutputCreation result = CreateOutputFileAs(path, fileExists, sourcePaths, writtenPaths,
                                              claims && claims->IsClaimed(path));
  if (claims && result.status == COutputCreation::kCreated)
    claims->Claim(result.path);
  return result;
}

}  // namespace sundrel
