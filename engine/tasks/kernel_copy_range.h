// The byte copy under the lossless outputs (the cutter's pieces, the joiner's sections):
// the kernel copies between the files where it can (copy_file_range), and the buffered
// CopyRange does what it cannot.
//
// Threads: the calling task's body thread.
#pragma once

#include <cstdint>
#include <span>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/task_file.h"

namespace sundrel {

// Copies `length` bytes of `input` from `offset` to the current position of `output`, in
// chunks of at most buffer.size() bytes so that a cancellation is seen as soon as with
// CopyRange. The kernel copy only ever makes the copy faster: any failure of it (an
// unsupported file system or descriptor, a disk error, a full disk, a source shorter than
// planned) hands the rest to CopyRange, whose reads and writes then name what went wrong
// with the messages every other copy uses. `kernelCopy` is the caller's flag for this pair
// of files: cleared at the first failure so that later copies go straight to CopyRange.
// Returns false when the task failed (logged, state 3) or was cancelled.
bool CopyRangeThroughKernel(CConversionTask& task, CTaskFile& input, CTaskFile& output,
                            std::uint64_t offset, std::uint64_t length,
                            std::span<std::uint8_t> buffer, bool& kernelCopy);

}  // namespace sundrel
