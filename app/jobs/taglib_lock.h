// TagLib keeps state of its own that it fills on first use without a lock (its map of
// involved-people keys, filled by the first tag that is read as or set from properties), so
// two threads in TagLib at once can corrupt it: two cut tasks retagging their first pieces
// at the same moment lost an entry of that map. Every use of TagLib in this program holds
// this lock; a tag is read or written in milliseconds, so the tasks hardly ever wait.
#pragma once

#include <mutex>

namespace sundrel {

[[nodiscard]] std::unique_lock<std::mutex> LockTagLib();

}  // namespace sundrel
