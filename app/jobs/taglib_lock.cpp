/*
 * Holds one process-wide shared_mutex, built on first use as a function-local static. Each
 * function returns a lock on it that is released when the caller's lock object goes out of scope.
 */
#include "app/jobs/taglib_lock.h"

namespace sundrel {

namespace {

std::shared_mutex& TagLibMutex() {
  // A function-local static is initialised exactly once, even if several threads make the first
  // call at the same time.
  static std::shared_mutex mutex;
  return mutex;
}

}  // namespace

std::shared_lock<std::shared_mutex> LockTagLibForReading() {
  return std::shared_lock(TagLibMutex());
}

std::unique_lock<std::shared_mutex> LockTagLibForWriting() {
  return std::unique_lock(TagLibMutex());
}

}  // namespace sundrel
