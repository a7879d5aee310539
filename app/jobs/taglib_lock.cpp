#include "app/jobs/taglib_lock.h"

namespace sundrel {

std::unique_lock<std::mutex> LockTagLib() {
  static std::mutex mutex;
  return std::unique_lock(mutex);
}

}  // namespace sundrel
