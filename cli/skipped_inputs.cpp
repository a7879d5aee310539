#include "cli/skipped_inputs.h"

#include <filesystem>
#include <set>

#include "app/jobs/job_builders.h"

namespace sundrel::cli {

namespace {

constexpr double kShortFileSeconds = 3.0;
constexpr double kShortFileMB = 0.2;
constexpr double kShortestCutSeconds = 1.0;
constexpr const char* kLeftOut = "left out by the job";

std::string Normal(const std::string& path) {
  std::error_code error;
  return std::filesystem::absolute(path, error).lexically_normal().string();
}

// "under 3 s", "under 0.2 MB" or both: the rule that left a file out of a cut.
std::string ShortFileReason(const CListEntry& row) {
  std::string reason;
  if (row.duration < kShortFileSeconds)
    reason = "under 3 s";
  if (row.sizeMB < kShortFileMB)
    reason += std::string(reason.empty() ? "" : " and ") + "under 0.2 MB";
  return "too short to cut (" + reason + ")";
}

std::string RowReason(const CListEntry& row, const CJobPlan& plan) {
  const JobMode jobMode = plan.jobMode;
  if (row.unreadable)
    return UnreadableReason(row);
  if (row.totalSamples == 0)
    return "no audio frames";
  if (jobMode == JobMode::kCut && !row.isCueTrack &&
      (row.duration < kShortFileSeconds || row.sizeMB < kShortFileMB))
    return ShortFileReason(row);
  if (jobMode == JobMode::kCut && row.duration < kShortestCutSeconds)
    return "too short to cut (under 1 s)";
  if (jobMode == JobMode::kCut && plan.settings && plan.settings->cutMode == 4)
    return "the section (--start, --end) does not lie inside it";
  return kLeftOut;
}

}  // namespace

std::vector<SkippedInput> FindSkippedInputs(const std::vector<std::string>& paths,
                                            const CFileList& list, const CJobPlan& plan) {
  std::vector<SkippedInput> skipped;
  const std::vector<CListEntry> rows = list.Entries();
  std::set<std::string> loaded;
  for (const CListEntry& row : rows)
    loaded.insert(row.FullPath());
  for (const std::string& path : paths) {
    std::error_code error;
    if (std::filesystem::is_directory(path, error))
      continue;
    const std::string normal = Normal(path);
    const bool cueSheet = std::filesystem::path(path).extension() == ".cue" ||
                          std::filesystem::path(path).extension() == ".CUE";
    if (!cueSheet && loaded.count(normal) == 0)
      skipped.push_back({path, "not an MPEG audio file (.mp1, .mp2, .mp3) or cue sheet"});
  }
  std::set<std::string> read;
  for (const auto& task : plan.tasks) {
    read.insert(task->sourcePath);
    for (const CFileToBeJoin& source : task->joinSources)
      read.insert(source.path);
  }
  // Rows a join task leaves out are named in its log (a warning): not twice.
  std::set<std::string> named;
  for (const auto& task : plan.tasks) {
    for (const LeftOutSource& source : task->leftOutSources)
      named.insert(source.path);
  }
  for (const CListEntry& row : rows) {
    if (read.count(row.FullPath()) != 0 || !named.insert(row.FullPath()).second)
      continue;
    std::string reason = RowReason(row, plan);
    // A job refused as a whole has said why; only rows with a reason of their own count.
    if (plan.tasks.empty() && reason == kLeftOut)
      continue;
    skipped.push_back({row.FullPath(), std::move(reason)});
  }
  return skipped;
}

}  // namespace sundrel::cli
