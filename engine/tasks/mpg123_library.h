// libmpg123 wants one library-wide initialisation before the first handle is made. Every
// decoder of the program (the lossy pipeline, the amplitude scan, the file loader) calls
// this first; only the first call does the work, whatever thread makes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/byte_stretch.h"

struct mpg123_handle_struct;

namespace sundrel {

// Initialises libmpg123 once per process; later calls return at once. Thread-safe. The
// library is never released while the process runs: tasks may still hold handles.
// Returns false when the library refused to initialise (then no handle can be made).
bool EnsureMpg123Initialized();
// The library's plain text for why its initialisation failed; empty when it succeeded.
std::string Mpg123InitializationError();

// Closes and deletes a decoder handle.
struct Mpg123HandleCloser {
  void operator()(mpg123_handle_struct* handle) const;
};
// A decoder handle, closed and deleted however decoding ends.
using Mpg123Handle = std::unique_ptr<mpg123_handle_struct, Mpg123HandleCloser>;

// Opens `path` in `handle` like mpg123_open, but read through a buffer of the decoder's own
// (libmpg123's own reader asks the system for every frame's header and body apart: two
// calls per frame), and from the byte `startOffset` on as if the file began there. The
// decoder owns the file from here and closes it with the handle. Returns MPG123_OK, or
// the code of mpg123_open, whose message mpg123_strerror then gives.
int OpenBufferedFile(mpg123_handle_struct* handle, const std::string& path,
                     std::uint64_t startOffset = 0);

// Opens `path` in `handle` through a buffer as OpenBufferedFile does, but the decoder sees
// only the `runs` of the file, one after the other, as if nothing else were in it: a stream
// without the bytes the frame walk found to be no frames of it. Seeks and the size are the
// runs'. Returns MPG123_OK, or the code of mpg123_open, whose message mpg123_strerror then
// gives.
int OpenFileRuns(mpg123_handle_struct* handle, const std::string& path,
                 std::vector<ByteStretch> runs);

}  // namespace sundrel
