#include "engine/tasks/mpg123_library.h"

#include <mpg123.h>

#include <mutex>

namespace sundrel {

bool EnsureMpg123Initialized() {
  static std::once_flag once;
  static bool initialized = false;
  std::call_once(once, [] { initialized = mpg123_init() == MPG123_OK; });
  return initialized;
}

void Mpg123HandleCloser::operator()(mpg123_handle* handle) const {
  mpg123_close(handle);
  mpg123_delete(handle);
}

}  // namespace sundrel
