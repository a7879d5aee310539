// What a job knows of each source from the time the list read it, and the check that the
// file is still that one when a task starts. A source deleted, rewritten or replaced since it
// was loaded is not what the user saw in the list: its length, format and tags may all be
// different, and a join without one of its parts is not the join that was asked for.
#pragma once

#include <cstdint>
#include <string>

namespace sundrel {

// A file's size and last modification time when it was read.
struct SourceStamp {
  bool recorded = false;  // false: nothing to compare (a task built without a list row)
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since the epoch

  bool operator==(const SourceStamp&) const = default;
};

// The stamp of the file at `path` now; not recorded when it cannot be looked at.
SourceStamp ReadSourceStamp(const std::string& path);

// "" when `path` is still the file `stamp` describes, or when no stamp was recorded;
// otherwise why it is not: "no longer exists", "cannot be read (<system text>)" or "has
// changed since it was loaded (size or modification time differs)".
std::string SourceChange(const std::string& path, const SourceStamp& stamp);

// A listed source that a job leaves out, and why ("not MPEG audio", ...).
struct LeftOutSource {
  std::string path;
  std::string reason;
};

}  // namespace sundrel
