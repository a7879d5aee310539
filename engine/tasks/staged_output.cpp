#include "engine/tasks/staged_output.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sundrel {

namespace {

// A file name's limit on the file systems a desktop meets (NAME_MAX).
constexpr std::size_t kNameMax = 255;
// Temporary names tried for one output before giving up: each is taken only while another
// writer of the same final name is at work, or by a leftover not yet removed.
constexpr int kCreateAttempts = 100;

int LockWaitingOutInterrupts(int fd, int operation) {
  int rc;
  do {
    rc = ::flock(fd, operation);
  } while (rc != 0 && errno == EINTR);
  return rc;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// rename(2) that never replaces: renameat2's RENAME_NOREPLACE, else a hard link (which
// fails on an existing name) and the removal of the old name; on a file system that has
// neither, a look before the rename (a name that appears in between is replaced).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP)
    return errno;
  if (::link(from.c_str(), to.c_str()) == 0) {
    ::unlink(from.c_str());
    return 0;
  }
  if (errno == EEXIST)
    return EEXIST;
  struct stat existing {};
  if (::lstat(to.c_str(), &existing) == 0)
    return EEXIST;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

}  // namespace

std::string TemporaryPathFor(const std::string& finalPath, int attempt) {
  const std::size_t slash = finalPath.rfind('/');
  const std::string folder = slash == std::string::npos ? "" : finalPath.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? finalPath : finalPath.substr(slash + 1);
  std::string tail = attempt > 0 ? "." + std::to_string(attempt) : "";
  tail += kTemporarySuffix;
  const std::size_t room = kNameMax - 1 - tail.size();
  if (name.size() > room) {
    std::size_t cut = room;
    // Never in the middle of a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
      --cut;
    name.resize(cut);
  }
  return folder + "." + name + tail;
}

bool IsTemporaryName(std::string_view fileName) {
  return fileName.size() > 1 + kTemporarySuffix.size() && fileName.front() == '.' &&
         fileName.substr(fileName.size() - kTemporarySuffix.size()) == kTemporarySuffix;
}

CStagedOutput::~CStagedOutput() {
  Discard();
}

CStagedOutput::CStagedOutput(CStagedOutput&& other) noexcept
    : final_(std::move(other.final_)),
      temporary_(std::exchange(other.temporary_, {})),
      lock_(std::exchange(other.lock_, -1)),
      published_(std::exchange(other.published_, false)) {}

CStagedOutput& CStagedOutput::operator=(CStagedOutput&& other) noexcept {
  if (this != &other) {
    Discard();
    final_ = std::move(other.final_);
    temporary_ = std::exchange(other.temporary_, {});
    lock_ = std::exchange(other.lock_, -1);
    published_ = std::exchange(other.published_, false);
  }
  return *this;
}

int CStagedOutput::Create(const std::string& finalPath, CTaskFile& file) {
  Discard();
  final_ = finalPath;
  published_ = false;
  int error = EEXIST;
  for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
    const std::string path = TemporaryPathFor(finalPath, attempt);
    int fd;
    do {
      fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
      error = errno;
      if (error == EEXIST)
        continue;
      return error;
    }
    // A cleaner of another run may have found the file between its creation and the lock,
    // unlocked, and removed it: the file is ours only when the name still leads to it once
    // it is locked. A file system without flock gets no lock; its leftovers then stay.
    if (LockWaitingOutInterrupts(fd, LOCK_EX) == 0) {
      struct stat opened {};
      struct stat named {};
      if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 ||
          !SameFile(opened, named)) {
        ::close(fd);
        error = EEXIST;
        continue;
      }
    }
    // The lock lives on the open file, so a duplicate keeps it after the writer closes.
    lock_ = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (lock_ < 0) {
      error = errno;
      ::unlink(path.c_str());
      ::close(fd);
      return error;
    }
    temporary_ = path;
    file = CTaskFile(fd, path);
    return 0;
  }
  return error;
}

int CStagedOutput::Publish(bool replace) {
  if (!IsStaged())
    return ENOENT;
  int error = 0;
  if (replace)
    error = ::rename(temporary_.c_str(), final_.c_str()) == 0 ? 0 : errno;
  else
    error = RenameNoReplace(temporary_, final_);
  if (error != 0)
    return error;
  published_ = true;
  if (lock_ >= 0)
    ::close(std::exchange(lock_, -1));
  return 0;
}

void CStagedOutput::Discard() {
  if (!temporary_.empty() && !published_)
    ::unlink(temporary_.c_str());
  if (lock_ >= 0)
    ::close(std::exchange(lock_, -1));
  temporary_.clear();
  published_ = false;
}

std::size_t RemoveLeftoverTemporaries(const std::string& folder) {
  const int dirFd =
      ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirFd < 0)
    return 0;
  DIR* dir = ::fdopendir(dirFd);
  if (!dir) {
    ::close(dirFd);
    return 0;
  }
  std::size_t removed = 0;
  const uid_t self = ::geteuid();
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (!IsTemporaryName(name))
      continue;
    const int fd = ::openat(dirFd, entry->d_name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
      continue;
    struct stat opened {};
    struct stat named {};
    // Only a regular file of this user that no writer holds; and the name must still lead
    // to the file locked here (a writer that was quicker has made a new one).
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_uid == self &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0 &&
        ::fstatat(dirFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named) && ::unlinkat(dirFd, entry->d_name, 0) == 0)
      ++removed;
    ::close(fd);
  }
  ::closedir(dir);
  return removed;
}

}  // namespace sundrel
