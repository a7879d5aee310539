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

// Hands the decoder what the buffer holds of the `bytes` it asked for; the buffer is not empty.
template <typename File>
mpg123_ssize_t TakeBuffered(File& file, void* into, std::size_t bytes) {
  const std::size_t take = std::min(bytes, file.end - file.begin);
  std::memcpy(into, file.buffer.get() + file.begin, take);
  file.begin += take;
  return static_cast<mpg123_ssize_t>(take);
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
  return TakeBuffered(*file, into, bytes);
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

// A file seen as the concatenation of some of its byte runs, read through a buffer.
struct RunsFile {
  static constexpr std::size_t kBufferBytes = 65536;

  int fd = -1;
  std::vector<ByteStretch> runs;
  std::vector<std::uint64_t> starts;  // where each run begins in the decoder's view
  std::uint64_t size = 0;             // the runs' bytes together
  std::uint64_t position = 0;         // the decoder's view: where the buffer's end lies
  std::unique_ptr<unsigned char[]> buffer =
      std::make_unique_for_overwrite<unsigned char[]>(kBufferBytes);
  std::size_t begin = 0;  // the unread bytes of the buffer: [begin, end)
  std::size_t end = 0;

  ~RunsFile() {
    if (fd >= 0)
      ::close(fd);
  }

  // Reads up to `bytes` of the view from `position` on; -1 on a read error before any byte.
  mpg123_ssize_t ReadView(unsigned char* into, std::size_t bytes) {
    std::size_t done = 0;
    while (done < bytes && position < size) {
      // The run holding `position`: the last one that begins at or before it (it is not
      // empty, since the next one begins after `position`).
      const auto k = static_cast<std::size_t>(
          std::upper_bound(starts.begin(), starts.end(), position) - starts.begin() - 1);
      const std::uint64_t inRun = position - starts[k];
      const std::size_t chunk =
          static_cast<std::size_t>(std::min<std::uint64_t>(bytes - done, runs[k].length - inRun));
      ssize_t got = -1;
      do {
        got = ::pread(fd, into + done, chunk, static_cast<off_t>(runs[k].offset + inRun));
      } while (got < 0 && errno == EINTR);
      if (got < 0)
        return done > 0 ? static_cast<mpg123_ssize_t>(done) : -1;
      done += static_cast<std::size_t>(got);
      position += static_cast<std::uint64_t>(got);
      if (static_cast<std::size_t>(got) < chunk)
        break;  // the file is shorter than it was when the runs were found
    }
    return static_cast<mpg123_ssize_t>(done);
  }
};

mpg123_ssize_t ReadRuns(void* handle, void* into, std::size_t bytes) {
  auto* file = static_cast<RunsFile*>(handle);
  if (file->begin == file->end) {
    const mpg123_ssize_t got = file->ReadView(file->buffer.get(), RunsFile::kBufferBytes);
    if (got <= 0)
      return got;
    file->begin = 0;
    file->end = static_cast<std::size_t>(got);
  }
  return TakeBuffered(*file, into, bytes);
}

off_t SeekRuns(void* handle, off_t offset, int whence) {
  auto* file = static_cast<RunsFile*>(handle);
  const auto unread = static_cast<off_t>(file->end - file->begin);
  off_t target = offset;
  if (whence == SEEK_CUR)
    target += static_cast<off_t>(file->position) - unread;
  else if (whence == SEEK_END)
    target += static_cast<off_t>(file->size);
  else if (whence != SEEK_SET)
    target = -1;
  if (target < 0) {
    errno = EINVAL;
    return -1;
  }
  file->position = static_cast<std::uint64_t>(target);
  file->begin = file->end = 0;
  return target;
}

void CloseRuns(void* handle) {
  delete static_cast<RunsFile*>(handle);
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

int OpenFileRuns(mpg123_handle* handle, const std::string& path, std::vector<ByteStretch> runs) {
  auto file = std::make_unique<RunsFile>();
  file->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (file->fd < 0) {
    file.reset();
    return mpg123_open(handle, path.c_str());
  }
  file->runs = std::move(runs);
  file->starts.reserve(file->runs.size());
  for (const ByteStretch& run : file->runs) {
    file->starts.push_back(file->size);
    file->size += run.length;
  }
  if (const int result = mpg123_replace_reader_handle(handle, &ReadRuns, &SeekRuns, &CloseRuns);
      result != MPG123_OK)
    return result;
  return mpg123_open_handle(handle, file.release());
}

void Mpg123HandleCloser::operator()(mpg123_handle* handle) const {
  mpg123_close(handle);
  mpg123_delete(handle);
}

}  // namespace sundrel
