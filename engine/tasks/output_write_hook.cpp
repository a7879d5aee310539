/*
 * Holds one global observer pointer. Each write loads it relaxed and calls it only when it is
 * non-null.
 */
#include "engine/tasks/output_write_hook.h"

#include <atomic>

namespace sundrel {

namespace {

std::atomic<void (*)()> gOutputWriteObserver{nullptr};

}  // namespace

void SetOutputWriteObserver(void (*observer)()) {
  gOutputWriteObserver.store(observer);
}

void NoteOutputWrite() {
  if (void (*observer)() = gOutputWriteObserver.load(std::memory_order_relaxed))
    observer();
}

}  // namespace sundrel
