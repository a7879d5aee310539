/*
 * Wraps a POSIX descriptor that the object owns alone. Opening retries an interrupted open() and
 * keeps its errno in the object. The move operations hand the descriptor over and leave -1 behind,
 * and the destructor closes it. ReadAt loops pread until the request is filled or the file ends.
 * Both write forms share WriteAllFrom, which loops write or pwrite and calls NoteOutputWrite only
 * after every byte has gone. Any read or write on a closed object fails with EBADF.
 */
#include "engine/tasks/task_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>
#include <utility>

#include "engine/tasks/output_write_hook.h"

namespace sundrel {

namespace {

// Largest amount handed to one read or write call (the kernel caps a call near 2 GiB).
constexpr std::uint64_t kMaxIoPerCall = 1ull << 30;

}  // namespace

CTaskFile::CTaskFile(int descriptor, std::string path)
    : descriptor_(descriptor), path_(std::move(path)) {}

CTaskFile::~CTaskFile() {
  Close();
}

CTaskFile::CTaskFile(CTaskFile&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, -1)),
      openError_(other.openError_),
      path_(std::move(other.path_)) {}

CTaskFile& CTaskFile::operator=(CTaskFile&& other) noexcept {
  if (this != &other) {
    // The descriptor held so far is closed before the other's is taken, or it would stay open with
    // no owner; the self-check keeps a self-move from closing its own descriptor.
    Close();
    descriptor_ = std::exchange(other.descriptor_, -1);
    openError_ = other.openError_;
    path_ = std::move(other.path_);
  }
  return *this;
}

CTaskFile CTaskFile::Open(const std::string& path, int flags) {
  int fd;
  do {
    // O_CLOEXEC keeps the descriptor out of programs started by exec; the 0666 mode is narrowed by
    // the umask and matters only when O_CREAT creates the file.
    fd = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
  } while (fd < 0 && errno == EINTR);
  CTaskFile file(fd, path);
  // errno still holds the failed open's error here; fd is -1, so the returned object is closed.
  if (fd < 0)
    file.openError_ = errno;
  return file;
}

CTaskFile CTaskFile::OpenForReading(const std::string& path) {
  return Open(path, O_RDONLY);
}

CTaskFile CTaskFile::CreateForWriting(const std::string& path) {
  return Open(path, O_WRONLY | O_CREAT | O_TRUNC);
}

CTaskFile CTaskFile::OpenForAppending(const std::string& path) {
  return Open(path, O_WRONLY | O_CREAT | O_APPEND);
}

std::int64_t CTaskFile::ReadAt(void* data, std::uint64_t size, std::uint64_t offset) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return -1;
  }
  auto* bytes = static_cast<unsigned char*>(data);
  std::uint64_t done = 0;
  while (done < size) {
    const std::uint64_t position = offset + done;
    // position < offset catches offset + done wrapping past 2^64; positions above off_t's maximum
    // cannot be passed to pread.
    if (position < offset || position > std::uint64_t(std::numeric_limits<off_t>::max())) {
      errno = EINVAL;
      return -1;
    }
    // Each call asks for at most 1 GiB: a 3 GiB read takes at least three pread calls.
    const ssize_t n = ::pread(descriptor_, bytes + done, std::min(size - done, kMaxIoPerCall),
                              static_cast<off_t>(position));
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return -1;
    }
    // End of file: the loop stops and the caller gets a count below `size`.
    if (n == 0)
      break;
    done += static_cast<std::uint64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool CTaskFile::WriteAll(const void* data, std::uint64_t size) {
  return WriteAllFrom(data, size, nullptr);
}

bool CTaskFile::WriteAllAt(const void* data, std::uint64_t size, std::uint64_t offset) {
  return WriteAllFrom(data, size, &offset);
}

bool CTaskFile::WriteAllFrom(const void* data, std::uint64_t size, const std::uint64_t* offset) {
  if (descriptor_ < 0) {
    errno = EBADF;
    return false;
  }
  const auto* bytes = static_cast<const unsigned char*>(data);
  std::uint64_t done = 0;
  while (done < size) {
    const std::size_t chunk = std::min(size - done, kMaxIoPerCall);
    const ssize_t n =
        offset ? ::pwrite(descriptor_, bytes + done, chunk, static_cast<off_t>(*offset + done))
               : ::write(descriptor_, bytes + done, chunk);
    if (n < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    if (n == 0) {
      // A regular file that takes nothing is full.
      errno = ENOSPC;
      return false;
    }
    done += static_cast<std::uint64_t>(n);
  }
  // Called only after the whole buffer is written, never after a failed or partial write.
  NoteOutputWrite();
  return true;
}

bool CTaskFile::Close() {
  if (descriptor_ < 0)
    return true;
  // The descriptor is gone after close() whatever it returns, so it is never retried.
  const int rc = ::close(std::exchange(descriptor_, -1));
  // An interrupted close counts as success.
  return rc == 0 || errno == EINTR;
}

}  // namespace sundrel
