/*
 * Describes a job plan as a dry run's text or JSON, without running it. Sources flattens each task
 * into source spans: one span from the task's own fields, or one per joined file. Both describers
 * walk the plan's tasks and these spans. AsTime and AsSamples convert interleaved sample counts
 * into per-channel terms, the way --section reads them. TaskKind names each task from the job mode
 * and the task's mode flags.
 */
#include "cli/dry_run.h"

#include <cstdio>

#include "cli/json_writer.h"
#include "engine/tasks/job_context.h"

namespace sundrel::cli {

namespace {

// One stretch of a source file in interleaved samples, with the channels and rate needed to
// convert it.
struct SourceSpan {
  std::string path;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  int channels = 0;
  int rate = 0;
};

std::vector<SourceSpan> Sources(const CConversionTask& task) {
  std::vector<SourceSpan> sources;
  // A task with join sources lists only those; its own sourcePath is then left out.
  if (task.joinSources.empty()) {
    sources.push_back({task.sourcePath, static_cast<std::uint64_t>(task.startSample),
                       static_cast<std::uint64_t>(task.lengthSamples), task.channels,
                       task.sampleRate});
  }
  for (const CFileToBeJoin& source : task.joinSources)
    sources.push_back({source.path, source.startSample, source.lengthSamples, source.channels,
                       source.sampleRate});
  return sources;
}

// A point of a section as --section reads it: "HH:MM:SS.mmm" and "<per-channel samples>s".
std::string AsTime(std::uint64_t interleaved, int channels, int rate) {
  // Without a channel count or a rate no time can be derived, so the column shows "-".
  if (channels <= 0 || rate <= 0)
    return "-";
  // Dividing by channels before scaling avoids overflow. Example: 5292000 interleaved at 2
  // channels and 44100 Hz gives 2646000, then 60000 ms, then "00:01:00.000".
  const std::uint64_t ms =
      interleaved / static_cast<std::uint64_t>(channels) * 1000 / static_cast<std::uint64_t>(rate);
  char text[48];
  std::snprintf(text, sizeof text, "%02llu:%02llu:%02llu.%03llu",
                static_cast<unsigned long long>(ms / 3600000),
                static_cast<unsigned long long>(ms / 60000 % 60),
                static_cast<unsigned long long>(ms / 1000 % 60),
                static_cast<unsigned long long>(ms % 1000));
  return text;
}

std::string AsSamples(std::uint64_t interleaved, int channels) {
  if (channels <= 0)
    return "-";
  // Example: 5292000 interleaved samples at 2 channels give "2646000s".
  return std::to_string(interleaved / static_cast<std::uint64_t>(channels)) + "s";
}

}  // namespace

std::string TaskKind(const CConversionTask& task, JobMode jobMode) {
  // In a join job only the direct flag decides. Otherwise amplitude mode wins over split mode.
  if (jobMode == JobMode::kJoin)
    return task.directMode ? "join" : "join-lossy";
  if (task.amplitudeMode)
    return "cut-amplitude";
  return task.splitByMode ? "cut-split" : "cut";
}

std::string DescribePlanText(const CJobPlan& plan) {
  std::string out =
      "# task\tkind\tsource\tstart\tlength\toutput\tstart-time\tlength-time\tstart-sample"
      "\tlength-sample\n"
      "# start and length: interleaved samples (length 0: to the end); the last four columns "
      "as --section reads them\n";
  for (const auto& task : plan.tasks) {
    // Task numbers are shown counting from 1.
    const std::string prefix =
        std::to_string(task->taskIndex + 1) + "\t" + TaskKind(*task, plan.jobMode) + "\t";
    for (const SourceSpan& source : Sources(*task)) {
      // A zero length means to the end: the time and sample columns say "end", while the raw
      // length column keeps 0.
      const bool toEnd = source.length == 0;
      out += prefix + source.path + "\t" + std::to_string(source.start) + "\t" +
             std::to_string(source.length) + "\t" + task->outputPath + "\t" +
             AsTime(source.start, source.channels, source.rate) + "\t" +
             (toEnd ? "end" : AsTime(source.length, source.channels, source.rate)) + "\t" +
             AsSamples(source.start, source.channels) + "\t" +
             (toEnd ? "end" : AsSamples(source.length, source.channels)) + "\n";
    }
  }
  if (!plan.playlistPath.empty())
    out += "# playlist\t" + plan.playlistPath + "\n";
  return out;
}

std::string DescribePlanJson(const CJobPlan& plan) {
  std::string out;
  // Writes one JSON object per line per task, not an array. A plan without tasks gives an empty
  // string, and the playlist repeats in every task's object.
  for (const auto& task : plan.tasks) {
    std::string sources = "[";
    for (const SourceSpan& source : Sources(*task)) {
      if (sources.size() > 1)
        sources += ",";
      sources += CJsonObject()
                     .Add("path", source.path)
                     .Add("start", source.start)
                     .Add("length", source.length)
                     .Text();
    }
    sources += "]";
    CJsonObject object;
    object.Add("event", "task")
        .Add("task", task->taskIndex + 1)
        .Add("kind", TaskKind(*task, plan.jobMode))
        .Add("output", task->outputPath)
        .Add("totalSamples", task->totalSamples)
        .Add("sampleRate", task->sampleRate)
        .Add("channels", task->channels)
        .AddRaw("sources", sources);
    if (!plan.playlistPath.empty())
      object.Add("playlist", plan.playlistPath);
    out += object.Text() + "\n";
  }
  return out;
}

}  // namespace sundrel::cli
