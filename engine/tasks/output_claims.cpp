/*
 * Reads a file's identity with lstat and decides whether a resumed job may keep an output that an
 * interrupted run finished. SetKept files the records by requested name. IsKeptFile and TakeKept
 * compare each record with a fresh look at its path through Intact. TakeKept claims the path it
 * returns and drops the record, so each record is handed out at most once.
 */
#include "engine/tasks/output_claims.h"

#include <sys/stat.h>

namespace sundrel {

std::optional<PublishedOutput> ReadOutputIdentity(const std::string& path) {
  struct stat info {};
  // lstat does not follow a symbolic link, so a link under the recorded name counts as no regular
  // file and never matches.
  if (lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return std::nullopt;
  PublishedOutput output;
  output.path = path;
  output.size = static_cast<std::uint64_t>(info.st_size);
  // Nanoseconds since the epoch, e.g. 2 s and 5 ns give 2000000005.
  output.modifiedNs = static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                      static_cast<std::int64_t>(info.st_mtim.tv_nsec);
  output.inode = static_cast<std::uint64_t>(info.st_ino);
  output.device = static_cast<std::uint64_t>(info.st_dev);
  return output;
}

void COutputClaims::SetKept(const std::vector<PublishedOutput>& kept) {
  for (const PublishedOutput& output : kept)
    kept_.emplace(output.requested, output);
}

namespace {

bool Intact(const PublishedOutput& recorded) {
  std::optional<PublishedOutput> now = ReadOutputIdentity(recorded.path);
  if (!now)
    return false;
  // ReadOutputIdentity leaves requested empty, so it is copied over; without this the comparison
  // could never succeed.
  now->requested = recorded.requested;
  return *now == recorded;
}

}  // namespace

bool COutputClaims::IsKeptFile(const std::string& path) const {
  for (const auto& [requested, recorded] : kept_) {
    if (recorded.path == path && Intact(recorded))
      return true;
  }
  return false;
}

std::optional<std::string> COutputClaims::TakeKept(const std::string& requested) {
  if (madeAgain_.count(requested) != 0)
    return std::nullopt;
  auto [first, last] = kept_.equal_range(requested);
  for (auto it = first; it != last; ++it) {
    const PublishedOutput& recorded = it->second;
    // A record whose path another claim already holds, or whose file changed, is passed over, and
    // the next record under the same requested name is tried.
    if (paths_.count(recorded.path) != 0 || !Intact(recorded))
      continue;
    std::string path = recorded.path;
    // Erasing invalidates it, which is harmless here because the loop returns at once.
    kept_.erase(it);
    paths_.insert(path);
    return path;
  }
  return std::nullopt;
}

}  // namespace sundrel
