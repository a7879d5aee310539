/*
 * Stamps a source with stat's size and modification time when the list reads it, and checks a
 * fresh stat against that stamp when a task starts. An empty string from SourceChange means
 * unchanged or unstamped; any other text is the reason.
 */
#include "engine/tasks/source_check.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

namespace sundrel {

namespace {

SourceStamp StampOf(const struct stat& info) {
  SourceStamp stamp;
  stamp.recorded = true;
  stamp.size = static_cast<std::uint64_t>(info.st_size);
  stamp.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                     static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  return stamp;
}

}  // namespace

SourceStamp ReadSourceStamp(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0)
    return {};
  return StampOf(info);
}

std::string SourceChange(const std::string& path, const SourceStamp& stamp) {
  if (!stamp.recorded)
    return {};
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // A missing file and a missing folder on the path both read as gone; any other stat error
    // keeps its system text.
    if (errno == ENOENT || errno == ENOTDIR)
      return "no longer exists";
    return std::string("cannot be read (") + std::strerror(errno) + ")";
  }
  if (!S_ISREG(info.st_mode))
    return "is no longer a regular file";
  const SourceStamp now = StampOf(info);
  if (now.size != stamp.size || now.modifiedNs != stamp.modifiedNs)
    return "has changed since it was loaded (size or modification time differs)";
  return {};
}

}  // namespace sundrel
