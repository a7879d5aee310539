/*
 * Numbers the output names of one job so that no two tasks collide, walking the tasks in list
 * order. ReserveOutputNames first collects the normalized paths of every source and join source.
 * It then tries each task's wanted name, then "(2)", "(3)" and so on through NumberedOutputPath,
 * until the name is free. Whole outputs must also avoid sources and, with avoidExisting, files
 * already on disk; names holding section tokens only have to avoid earlier reservations.
 */
#include "app/jobs/output_reservation.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "engine/tasks/output_files.h"
#include "engine/tasks/piece_name.h"

namespace sundrel {

namespace {

bool HoldsSectionToken(const std::string& path) {
  return path.find(kSectionNumberToken) != std::string::npos ||
         path.find(kSectionCountToken) != std::string::npos;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return std::filesystem::exists(path, error);
}

std::string Normal(const std::string& path) {
  std::error_code error;
  // When absolute reports an error, the path as given is normalized instead, so the comparison can
  // still be made lexically.
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return (error ? std::filesystem::path(path) : absolute).lexically_normal().string();
}

}  // namespace

std::string NumberedOutputPath(const std::string& path, int n) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  // A dot before the last slash belongs to a folder, so the number goes at the very end: "/a.b/x",
  // 2 gives "/a.b/x (2)".
  std::size_t dot = path.rfind('.');
  if (dot == std::string::npos || dot < nameStart)
    dot = path.size();
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

void ReserveOutputNames(std::vector<std::unique_ptr<CConversionTask>>& tasks, bool avoidExisting) {
  std::set<std::string> sources;
  for (const auto& task : tasks) {
    if (!task->sourcePath.empty())
      sources.insert(Normal(task->sourcePath));
    for (const CFileToBeJoin& join : task->joinSources)
      sources.insert(Normal(join.path));
  }

  std::set<std::string> reserved;
  for (const auto& task : tasks) {
    const std::string wanted = task->outputPath;
    // A task that splits by the cutting mode names all its pieces alike when its name holds
    // no section token; it numbers them itself as it writes them.
    const bool whole = !HoldsSectionToken(wanted) && !task->splitByMode;
    // The tracks of one sheet fill one pattern with their own numbers (TrackPieceOutputPath).
    const auto key = [&](const std::string& path) {
      if (task->cueTrack.track <= 0 || !HoldsSectionToken(path))
        return path;
      // ExpandPattern's results hold no NUL, so tracks of one sheet that share a pattern get
      // distinct keys, while a pattern without section tokens is keyed by itself.
      return path + '\0' + std::to_string(task->cueTrack.track);
    };
    const auto taken = [&](const std::string& path) {
      if (reserved.count(key(path)) != 0)
        return true;
      // A pattern is not a file itself, so only earlier reservations count against it.
      if (!whole)
        return false;
      return sources.count(Normal(path)) != 0 ||
             (!task->sourcePath.empty() && IsSameFile(task->sourcePath, path)) ||
             (avoidExisting && Exists(path));
    };
    std::string name = wanted;
    // Each try numbers the wanted name, not the previous try: "X.mp3" gives "X (2).mp3", then "X
    // (3).mp3".
    for (int n = 2; taken(name); ++n)
      name = NumberedOutputPath(wanted, n);
    // The key is reserved, not the bare name, so later tasks for other cue tracks can still use
    // the same pattern.
    reserved.insert(key(name));
    task->outputPath = name;
  }
}

}  // namespace sundrel
