/*
 * Implements the two settings-file operations with POSIX calls. The bounded read stops with an
 * error as soon as the collected bytes would pass a cap. The replace writes a temporary file
 * beside the target, syncs it and renames it over the target. CFileDescriptor closes each opened
 * descriptor when its scope ends, so early returns need no explicit close. SystemError builds each
 * error text from the failing step, the path and strerror of errno.
 */
#include "app/jobs/settings_file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace sundrel {

namespace {

std::string SystemError(const std::string& what, const std::filesystem::path& path, int error) {
  return what + " \"" + path.string() + "\": " + std::strerror(error);
}

// Closes a descriptor on every way out of a scope.
class CFileDescriptor {
 public:
  explicit CFileDescriptor(int fd) : fd_(fd) {}
  // A negative descriptor, from a failed open or one already closed by Close, is skipped, so a
  // failed open needs no separate handling before returning.
  ~CFileDescriptor() {
    if (fd_ >= 0)
      ::close(fd_);
  }
  CFileDescriptor(const CFileDescriptor&) = delete;
  CFileDescriptor& operator=(const CFileDescriptor&) = delete;
  int get() const { return fd_; }
  // Closes now and reports the result, which for a written file can be a delayed write error.
  int Close() {
    const int result = ::close(fd_);
    // Marked closed so the destructor does not close the same number again, which by then may
    // belong to another open file.
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// Loops because write may accept fewer bytes than asked. If it takes 40 of 100, the remaining 60
// are sent next. EINTR is retried; any other error returns false with errno left for the caller.
bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

ReadResult ReadSmallFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                         std::string& bytes, std::string& error) {
  bytes.clear();
  CFileDescriptor fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (fd.get() < 0) {
    // A missing file is not an error: the caller gets kMissing and error is left untouched.
    if (errno == ENOENT)
      return ReadResult::kMissing;
    error = SystemError("cannot open", path, errno);
    return ReadResult::kFailed;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0) {
    error = SystemError("cannot query", path, errno);
    return ReadResult::kFailed;
  }
  // Directories, devices and pipes are refused before any read.
  if (!S_ISREG(status.st_mode)) {
    error = "\"" + path.string() + "\" is not a regular file";
    return ReadResult::kFailed;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd.get(), buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR)
        continue;
      error = SystemError("cannot read", path, errno);
      return ReadResult::kFailed;
    }
    if (got == 0)
      break;
    // The cap is checked before each append, so bytes never grows past maxBytes. With maxBytes
    // 100000 and 65536 bytes read, the next full chunk gives 131072 and fails. On failure bytes is
    // emptied.
    if (bytes.size() + static_cast<std::uint64_t>(got) > maxBytes) {
      error = "\"" + path.string() + "\" is larger than " + std::to_string(maxBytes) + " bytes";
      bytes.clear();
      return ReadResult::kFailed;
    }
    bytes.append(buffer, static_cast<std::size_t>(got));
  }
  return ReadResult::kRead;
}

bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           std::string& error) {
  std::filesystem::path target = path;
  std::error_code ec;
  // When the link cannot be resolved, target stays the link path, and the rename then replaces the
  // link itself.
  if (std::filesystem::is_symlink(path, ec)) {
    const std::filesystem::path resolved = std::filesystem::canonical(path, ec);
    if (!ec)
      target = resolved;
  }
  // A bare name such as "Config.ini" has an empty parent, so "." is used for the error text and
  // for the final folder sync.
  const std::filesystem::path folder = target.parent_path().empty() ? "." : target.parent_path();

  // mkostemp replaces the six X's with a unique suffix and creates the file exclusively. The
  // temporary file therefore sits in the target's folder, which rename requires, and never
  // overwrites an existing file.
  std::string pattern = target.string() + ".XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  CFileDescriptor fd(::mkostemp(name.data(), O_CLOEXEC));
  if (fd.get() < 0) {
    error = SystemError("cannot create a file in", folder, errno);
    return false;
  }
  const std::filesystem::path temporary(name.data());
  auto fail = [&](const std::string& what) {
    error = SystemError(what, temporary, errno);
    ::unlink(temporary.c_str());
    return false;
  };

  struct stat old {};
  // Copies only the permission bits, and only from an existing regular file; otherwise the file
  // keeps the mode mkostemp gave it.
  if (::stat(target.c_str(), &old) == 0 && S_ISREG(old.st_mode)) {
    ::fchmod(fd.get(), old.st_mode & 07777);
  }
  if (!WriteAll(fd.get(), bytes))
    return fail("cannot write");
  // The data must reach the disk before the rename. Otherwise a crash could leave the target name
  // on an empty or partial file.
  if (::fsync(fd.get()) != 0)
    return fail("cannot flush");
  if (fd.Close() != 0)
    return fail("cannot close");
  // rename swaps the name in one step: readers see either the old file or the new one, never a
  // mix.
  if (::rename(temporary.c_str(), target.c_str()) != 0)
    return fail("cannot rename");

  // Make the rename itself durable; a failure here leaves a complete file either way.
  CFileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0)
    ::fsync(dir.get());
  return true;
}

}  // namespace sundrel
