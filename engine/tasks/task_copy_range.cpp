// CConversionTask::CopyRange: the byte copy under every lossless output.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "engine/tasks/conversion_task.h"

namespace sundrel {

namespace {

constexpr const char* kReadErrorFormat = "%s Error reading file %s: %s";
constexpr const char* kTruncatedFormat =
    "%s Error reading file %s: the file ends before the expected data, was it changed?";

}  // namespace

// Copies `length` bytes of `input` from `offset` to the current position of `output`, one
// buffer-sized chunk at a time. It returns false on a read error, a short read, a failed write
// (each after Fail()) or when the task stops running. A zero length returns true before the buffer
// is checked.
bool CConversionTask::CopyRange(CTaskFile& input, CTaskFile& output, std::uint64_t offset,
                                std::uint64_t length, std::span<std::uint8_t> buffer) {
  if (length == 0)
    return true;
  if (buffer.empty())
    throw std::invalid_argument("CopyRange without a buffer");
  std::uint64_t remaining = length;
  while (remaining > 0) {
    const std::uint64_t chunk = std::min<std::uint64_t>(remaining, buffer.size());
    // Reads at offset plus the bytes already copied: offset 1000, length 10000, buffer 4096 reads
    // 4096 at 1000, 4096 at 5096, then 1808 at 9192.
    const std::int64_t got = input.ReadAt(buffer.data(), chunk, offset + (length - remaining));
    if (got < 0) {
      // errno is saved before LogLine can change it.
      const int error = errno;
      LogLine(LogLevel::kError, kReadErrorFormat, input.Path().c_str(), std::strerror(error));
      Fail();
      return false;
    }
    if (static_cast<std::uint64_t>(got) < chunk) {
      // Writing what is there would leave a hole in the output's audio unannounced.
      LogLine(LogLevel::kError, kTruncatedFormat, input.Path().c_str());
      Fail();
      return false;
    }
    if (!output.WriteAll(buffer.data(), chunk)) {
      Fail();
      LogLine(LogLevel::kError, kDiskFullFormat);
      return false;
    }
    remaining -= chunk;
    // Checked after each chunk, so a stop takes effect between chunks; this path neither logs nor
    // calls Fail().
    if (!IsRunning())
      return false;
  }
  return true;
}

}  // namespace sundrel
