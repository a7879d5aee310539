// TagLib keeps state of its own that it fills on first use without a lock (its map of
// involved-people keys, filled when a tag is first set from properties), so two threads
// writing tags at once can corrupt it: two cut tasks retagging their first pieces at the
// same moment lost an entry of that map. Tags are written under the exclusive lock, one
// file at a time and with no reader; the file list's loader reads tags on several threads
// at once under the shared lock, as it always has (its reads take no properties). A tag is
// written in milliseconds, so the tasks hardly ever wait.
#pragma once

#include <mutex>
#include <shared_mutex>

namespace sundrel {

[[nodiscard]] std::shared_lock<std::shared_mutex> LockTagLibForReading();
[[nodiscard]] std::unique_lock<std::shared_mutex> LockTagLibForWriting();

}  // namespace sundrel
