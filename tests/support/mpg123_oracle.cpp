/*
 * Counts the MPEG frames in a file with libmpg123, using a fresh handle per call after a one-time
 * library init.
 */
#include "tests/support/mpg123_oracle.h"

#include <mpg123.h>

#include <memory>
#include <mutex>

namespace sundrel::test {

std::optional<std::int64_t> Mpg123FrameCount(const std::filesystem::path& file) {
  static std::once_flag initialised;
  std::call_once(initialised, [] { mpg123_init(); });
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                  &mpg123_delete);
  if (!handle)
    return std::nullopt;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK)
    return std::nullopt;
  std::optional<std::int64_t> frames;
  // A failed scan, or a count of zero or less, leaves the result empty.
  if (mpg123_scan(handle.get()) == MPG123_OK) {
    const off_t count = mpg123_framelength(handle.get());
    if (count > 0)
      frames = count;
  }
  mpg123_close(handle.get());
  return frames;
}

}  // namespace sundrel::test
