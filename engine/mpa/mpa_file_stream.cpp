#include "engine/mpa/mpa_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/mpa/mpa_exception.h"

namespace sundrel {

namespace {

// The window of the last stream closed on this thread, kept for the next one: a cut opens
// every piece it wrote to check it, and a fresh window each time would be paid for in
// page faults on its first fill. At most one window per thread is kept.
struct CSpareWindow {
  std::unique_ptr<std::uint8_t[]> buffer;
};
thread_local CSpareWindow spareWindow;

// A window of the usual size, not zero-filled: it is only ever read where a pread filled it.
std::unique_ptr<std::uint8_t[]> TakeWindow(std::uint32_t& capacity) {
  capacity = CMPAFileStream::kWindowSize;
  if (spareWindow.buffer)
    return std::move(spareWindow.buffer);
  return std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
}

void KeepWindow(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t capacity) {
  // A window grown for a huge tag is given back instead.
  if (buffer && capacity == CMPAFileStream::kWindowSize)
    spareWindow.buffer = std::move(buffer);
}

}  // namespace

CMPAFileStream::CMPAFileStream(const std::string& fileName) : CMPAStream(fileName) {
  fd_ = ::open(fileName.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0)
    throw CMPAException(CMPAException::ErrOpenFile, fileName, "open", true);
  struct stat info {};
  if (::fstat(fd_, &info) != 0) {
    CMPAException error(CMPAException::ErrReadFile, fileName, "fstat", true);
    ::close(fd_);
    throw error;
  }
  size_ = static_cast<std::uint64_t>(info.st_size);
  buffer_ = TakeWindow(capacity_);
  try {
    Refill(0, static_cast<std::uint32_t>(std::min<std::uint64_t>(size_, capacity_)));
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

CMPAFileStream::~CMPAFileStream() {
  ::close(fd_);
  KeepWindow(std::move(buffer_), capacity_);
}

const std::uint8_t* CMPAFileStream::ReadBytes(std::uint32_t count, std::uint64_t& offset,
                                              bool advance, bool reverse) {
  if (offset < windowOffset_ || offset - windowOffset_ > windowLength_ ||
      windowLength_ - (offset - windowOffset_) < count) {
    // Checked against the size seen at opening before any buffer is grown, so that a
    // length read from a damaged tag cannot make us allocate or read far beyond the file.
    if (offset > size_ || size_ - offset < count)
      throw CMPAEndOfFileException(GetFilename());
    if (count > capacity_) {
      buffer_ = std::make_unique_for_overwrite<std::uint8_t[]>(count);
      capacity_ = count;
    }
    std::uint64_t start = offset;
    if (reverse) {
      const std::uint64_t end = offset + count;
      start = end > capacity_ ? end - capacity_ : 0;
    }
    Refill(start, static_cast<std::uint32_t>(std::min<std::uint64_t>(size_ - start, capacity_)));
    if (offset - windowOffset_ > windowLength_ || windowLength_ - (offset - windowOffset_) < count)
      throw CMPAEndOfFileException(GetFilename());  // the file shrank since it was opened
  }
  const std::uint8_t* bytes = buffer_.get() + (offset - windowOffset_);
  if (advance)
    offset += count;
  return bytes;
}

void CMPAFileStream::Refill(std::uint64_t start, std::uint32_t length) {
  windowOffset_ = start;
  windowLength_ = 0;
  while (windowLength_ < length) {
    const ssize_t got = ::pread(fd_, buffer_.get() + windowLength_, length - windowLength_,
                                static_cast<off_t>(start + windowLength_));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw CMPAException(CMPAException::ErrReadFile, GetFilename(), "pread", true);
    }
    if (got == 0)
      break;
    windowLength_ += static_cast<std::uint32_t>(got);
  }
}

}  // namespace sundrel
