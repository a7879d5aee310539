#include "engine/mpa/mpa_file_stream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/mpa/mpa_exception.h"

namespace sundrel {

namespace {

// The windows of the last stream closed on this thread, kept for the next one: a cut opens
// every piece it wrote to check it, and fresh windows each time would be paid for in page
// faults on their first fill. At most two windows per thread are kept.
struct CSpareWindows {
  std::unique_ptr<std::uint8_t[]> buffers[2];
};
thread_local CSpareWindows spareWindows;

// A window of the usual size, not zero-filled: it is only ever read where a pread filled it.
std::unique_ptr<std::uint8_t[]> TakeWindow(std::uint32_t& capacity) {
  capacity = CMPAFileStream::kWindowSize;
  for (auto& spare : spareWindows.buffers)
    if (spare)
      return std::move(spare);
  return std::make_unique_for_overwrite<std::uint8_t[]>(capacity);
}

void KeepWindow(std::unique_ptr<std::uint8_t[]> buffer, std::uint32_t capacity) {
  // A window grown for a huge tag is given back instead.
  if (!buffer || capacity != CMPAFileStream::kWindowSize)
    return;
  for (auto& spare : spareWindows.buffers)
    if (!spare) {
      spare = std::move(buffer);
      return;
    }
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
  head_.buffer = TakeWindow(head_.capacity);
  try {
    Refill(head_, 0, static_cast<std::uint32_t>(std::min<std::uint64_t>(size_, head_.capacity)));
  } catch (...) {
    ::close(fd_);
    throw;
  }
}

CMPAFileStream::~CMPAFileStream() {
  ::close(fd_);
  KeepWindow(std::move(head_.buffer), head_.capacity);
  KeepWindow(std::move(moving_.buffer), moving_.capacity);
}

const std::uint8_t* CMPAFileStream::ReadBytes(std::uint32_t count, std::uint64_t& offset,
                                              bool advance, bool reverse) {
  const Window* served = nullptr;
  if (head_.Holds(offset, count)) {
    served = &head_;
  } else if (moving_.buffer && moving_.Holds(offset, count)) {
    served = &moving_;
  } else {
    // Checked against the size seen at opening before any buffer is grown, so that a
    // length read from a damaged tag cannot make us allocate or read far beyond the file.
    if (offset > size_ || size_ - offset < count)
      throw CMPAEndOfFileException(GetFilename());
    if (!moving_.buffer)
      moving_.buffer = TakeWindow(moving_.capacity);
    if (count > moving_.capacity) {
      moving_.buffer = std::make_unique_for_overwrite<std::uint8_t[]>(count);
      moving_.capacity = count;
    }
    std::uint64_t start = offset;
    std::uint32_t span = moving_.capacity;
    if (reverse) {
      if (!lastRefillReverse_)
        span = std::max(count, kReverseSpan);
      const std::uint64_t end = offset + count;
      start = end > span ? end - span : 0;
    }
    lastRefillReverse_ = reverse;
    Refill(moving_, start,
           static_cast<std::uint32_t>(std::min<std::uint64_t>(size_ - start, span)));
    if (!moving_.Holds(offset, count))
      throw CMPAEndOfFileException(GetFilename());  // the file shrank since it was opened
    served = &moving_;
  }
  const std::uint8_t* bytes = served->buffer.get() + (offset - served->offset);
  if (advance)
    offset += count;
  return bytes;
}

void CMPAFileStream::Refill(Window& window, std::uint64_t start, std::uint32_t length) {
  window.offset = start;
  window.length = 0;
  while (window.length < length) {
    const ssize_t got = ::pread(fd_, window.buffer.get() + window.length, length - window.length,
                                static_cast<off_t>(start + window.length));
    if (got < 0) {
      if (errno == EINTR)
        continue;
      throw CMPAException(CMPAException::ErrReadFile, GetFilename(), "pread", true);
    }
    if (got == 0)
      break;
    window.length += static_cast<std::uint32_t>(got);
  }
}

}  // namespace sundrel
