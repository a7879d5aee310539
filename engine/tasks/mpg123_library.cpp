#include "engine/tasks/mpg123_library.h"

#include <fcntl.h>
#include <mpg123.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace sundrel {

namespace {

// A file read through a buffer, seen from `base` on.
struct BufferedFile {
  static constexpr std::size_t kBufferBytes = 65536;

  int fd = -1;
  off_t base = 0;
  std::unique_ptr<unsigned char[]> buffer =
      std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
  std::size_t begin = 0;  // the unread bytes of the buffer: [begin, end)
  std::size_t end = 0;

  ~BufferedFile() {
    if (fd >= 0)
      ::close(fd);
  }
};

ssize_t ReadRetrying(int fd, void* into, std::size_t bytes) {
  for (;;) {
    const ssize_t got = ::read(fd, into, bytes);
    if (got >= 0 || errno != EINTR)
      return got;
  }
}

mpg123_ssize_t ReadBuffered(void* handle, void* into, std::size_t bytes) {
  auto* file = static_cast<BufferedFile*>(handle);
  if (file->begin == file->end) {
    if (bytes >= BufferedFile::kBufferBytes)
      return ReadRetrying(file->fd, into, bytes);
    const ssize_t got = ReadRetrying(file->fd, file->buffer.get(), BufferedFile::kBufferBytes);
    if (got <= 0)
      return got;
    file->begin = 0;
    file->end = static_cast<std::size_t>(got);
  }
  const std::size_t take = std::min(bytes, file->end - file->begin);
  std::memcpy(into, file->buffer.get() + file->begin, take);
  file->begin += take;
  return static_cast<mpg123_ssize_t>(take);
}

off_t SeekBuffered(void* handle, off_t offset, int whence) {
  auto* file = static_cast<BufferedFile*>(handle);
  // Positions the decoder sees: the file's, less the base, less what it has not read yet.
  const off_t unread = static_cast<off_t>(file->end - file->begin);
  if (whence == SEEK_CUR) {
    const off_t at = ::lseek(file->fd, 0, SEEK_CUR);
    if (at < 0)
      return at;
    offset += at - unread - file->base;
    whence = SEEK_SET;
  }
  file->begin = file->end = 0;
  const off_t at = ::lseek(file->fd, whence == SEEK_SET ? offset + file->base : offset, whence);
  return at < 0 ? at : at - file->base;
}

void CloseBuffered(void* handle) {
  delete static_cast<BufferedFile*>(handle);
}

}  // namespace

namespace {

int InitializationResult() {
  static std::once_flag once;
  static int result = MPG123_ERR;
  std::call_once(once, [] { result = mpg123_init(); });
  return result;
}

}  // namespace

bool EnsureMpg123Initialized() {
  return InitializationResult() == MPG123_OK;
}

std::string Mpg123InitializationError() {
  const int result = InitializationResult();
  if (result == MPG123_OK)
    return {};
  const char* text = mpg123_plain_strerror(result);
  return text ? text : "unknown error";
}

int OpenBufferedFile(mpg123_handle* handle, const std::string& path, std::uint64_t startOffset) {
  auto file = std::make_unique<BufferedFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  file->base = static_cast<off_t>(startOffset);
  if (file->fd < 0 || ::lseek(file->fd, file->base, SEEK_SET) != file->base) {
    // libmpg123 opens it again to say in its own words what is wrong.
    file.reset();
    if (startOffset == 0)
      return mpg123_open(handle, path.c_str());
    return MPG123_ERR;
  }
  if (const int result =
          mpg123_replace_reader_handle(handle, &ReadBuffered, &SeekBuffered, &CloseBuffered);
      result != MPG123_OK)
    return result;
  // The decoder owns the file from here, and frees it even when the open fails.
  return mpg123_open_handle(handle, file.release());
}

void Mpg123HandleCloser::operator()(mpg123_handle* handle) const {
  mpg123_close(handle);
  mpg123_delete(handle);
}

}  // namespace sundrel
