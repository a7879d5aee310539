#include "engine/tasks/kernel_copy_range.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "engine/tasks/output_write_hook.h"

namespace sundrel {

bool CopyRangeThroughKernel(CConversionTask& task, CTaskFile& input, CTaskFile& output,
                            std::uint64_t offset, std::uint64_t length,
                            std::span<std::uint8_t> buffer, bool& kernelCopy) {
  while (kernelCopy && length > 0 && !buffer.empty()) {
    auto from = static_cast<loff_t>(offset);
    const auto chunk = static_cast<std::size_t>(std::min<std::uint64_t>(length, buffer.size()));
    const ssize_t copied =
        ::copy_file_range(input.Descriptor(), &from, output.Descriptor(), nullptr, chunk, 0);
    if (copied > 0) {
      NoteOutputWrite();
      offset += static_cast<std::uint64_t>(copied);
      length -= static_cast<std::uint64_t>(copied);
      if (!task.IsRunning())
        return false;
      continue;
    }
    if (copied < 0 && errno == EINTR)
      continue;
    // The kernel cannot say whether the read or the write side failed (EIO is either), so
    // the buffered copy tries again and reports the side that fails, if one still does.
    kernelCopy = false;
  }
  return task.CopyRange(input, output, offset, length, buffer);
}

}  // namespace sundrel
