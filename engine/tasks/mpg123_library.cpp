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

}  // namespace sundrel
