#include "engine/mpa/mpa_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/mpa/mpa_exception.h"

namespace sundrel {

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
  capacity_ = kWindowSize;
  buffer_ = std::make_unique<std::uint8_t[]>(capacity_);
  try {
    Refill(0, static_cast<std::uint32_t>(std::min<std::uint64_t>(size_, capacity_)));
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

CMPAFileStream::~CMPAFileStream() {
  ::close(fd_);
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
      buffer_ = std::make_unique<std::uint8_t[]>(count);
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
