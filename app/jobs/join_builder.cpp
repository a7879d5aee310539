// Join and Join By Groups: one join task of the listed rows, or one per group.
#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "app/jobs/job_builders.h"
#include "app/jobs/list_columns.h"
#include "app/jobs/output_naming.h"
#include "app/jobs/output_tag_writer.h"
#include "app/jobs/path_components.h"

namespace sundrel {

namespace {

// "Freq" index to the encoder's output rate; 0 = chosen from the sources.
constexpr std::array<int, 10> kFreqRates = {0,     8000,  11025, 12000, 16000,
                                            22050, 24000, 32000, 44100, 48000};
// The automatic output rate: the first of these at least the sources' largest rate.
constexpr std::array<int, 12> kAutomaticRates = {8000,  11025, 12000, 16000, 22050, 24000,
                                                 32000, 44100, 48000, 88200, 96000, 192000};

// The properties a lossless join may require to match, in the order they are checked and
// named in the refusal.
enum Property { kFrequency, kChannels, kVersion, kLayer, kBitrateMode, kPropertyCount };
constexpr std::array<const char*, kPropertyCount> kMismatchTexts = {
    kMismatchedFrequency, kMismatchedChannels, kMismatchedVersion, kMismatchedLayer,
    kMismatchedBitrateMode};
constexpr std::array<const char*, kPropertyCount> kPropertyNames = {
    "sampling frequency", "channel count", "MPEG version", "audio layer",
    "bitrate mode (CBR, VBR, ABR)"};

// The tag fields all sources of a lossy join must share to reach the output.
struct SharedField {
  ListColumn column;
  const char* key;
};
constexpr std::array<SharedField, 6> kSharedFields = {{
    {ListColumn::kArtist, "ARTIST"},
    {ListColumn::kAlbumArtist, "ALBUM ARTIST"},
    {ListColumn::kAlbum, "ALBUM"},
    {ListColumn::kGenre, "GENRE"},
    {ListColumn::kDate, "DATE"},
    {ListColumn::kComment, "COMMENT"},
}};

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

// One join task assembled from rows, with what the builder has to tell the user.
struct JoinAssembly {
  std::unique_ptr<CConversionTask> task;
  std::array<bool, kPropertyCount> failed{};
  // For each failed property, the two files whose difference failed it.
  std::array<std::pair<std::string, std::string>, kPropertyCount> culprits{};
  bool cueTrackSkipped = false;
  // The layer of the first joined row: a lossless join is a stream of that layer.
  std::optional<MpegLayer> layer;

  bool AnyFailed() const { return std::find(failed.begin(), failed.end(), true) != failed.end(); }
  std::string RefusalText() const {
    std::string text = kLosslessRefusedMessage;
    for (int p = 0; p < kPropertyCount; ++p) {
      if (failed[p])
        text += kMismatchTexts[p];
    }
    // A long list is hard to search for the odd one out: name it.
    text += "\r\n";
    for (int p = 0; p < kPropertyCount; ++p) {
      if (failed[p])
        text += "\r\n" + culprits[p].first + " and " + culprits[p].second + " differ in " +
                kPropertyNames[p] + ".";
    }
    return text;
  }
};

int OutputChannels(const CSettings& settings, int channels) {
  switch (settings.encoderChannelMode) {
    case 0:
      return std::min(channels, 2);
    case 1:
      return 1;
    default:
      return 2;
  }
}

int OutputSampleRate(const CSettings& settings, int sampleRate) {
  if (settings.encoderSampleRate > 0 &&
      static_cast<std::size_t>(settings.encoderSampleRate) < kFreqRates.size())
    return kFreqRates[static_cast<std::size_t>(settings.encoderSampleRate)];
  for (int rate : kAutomaticRates) {
    if (rate >= sampleRate)
      return rate;
  }
  return kAutomaticRates.back();
}

JoinAssembly AssembleJoin(const std::vector<const CListEntry*>& rows, bool lossless,
                          const CSettings& settings) {
  JoinAssembly result;
  result.task = std::make_unique<CConversionTask>();
  CConversionTask& task = *result.task;
  task.allConstantBitrate = true;
  task.needsConversion = false;
  task.sampleRate = 0;
  task.channels = 0;

  const bool quickMode = lossless && settings.joinMode == 0;
  const CListEntry* reference = nullptr;
  int previousBitrate = 0;
  std::array<std::optional<std::string>, kSharedFields.size()> shared;
  std::vector<std::uint64_t> sourceSamples;  // each source's length in the list, for progress

  for (const CListEntry* row : rows) {
    if (row->unreadable) {
      task.leftOutSources.push_back({row->FullPath(), UnreadableReason(*row)});
      continue;
    }
    if (quickMode && row->isCueTrack) {
      result.cueTrackSkipped = true;
      continue;
    }
    task.sourcePath = row->FullPath();
    CFileToBeJoin source;
    source.path = row->FullPath();
    source.sampleRate = row->sampleRate;
    source.channels = row->channels;
    source.startSample = row->isCueTrack ? row->trackStartSample : 0;
    // A whole file is joined to its last frame: the list's length may be an estimate, and
    // only a cue track has a length of its own to keep to.
    source.lengthSamples = row->isCueTrack ? row->totalSamples : 0;
    sourceSamples.push_back(row->totalSamples);
    source.entryValue = row->entryKind;
    source.samplesPerFrame = row->samplesPerFrame;
    source.title = row->title;
    source.artist = row->artist;
    source.stamp = row->stamp;
    task.joinSources.push_back(std::move(source));

    if ((previousBitrate != 0 && std::abs(row->bitrate - previousBitrate) > 2) ||
        row->bitrateMode != 1)
      task.allConstantBitrate = false;
    previousBitrate = row->bitrate;
    task.sampleRate = std::max(task.sampleRate, static_cast<int>(row->sampleRate));
    task.channels = std::max(task.channels, static_cast<int>(row->channels));
    task.tagFlags |= row->tagFlags;

    if (!reference) {
      reference = row;
      result.layer = row->layer;
      for (std::size_t f = 0; f < kSharedFields.size(); ++f)
        shared[f] = ColumnText(*row, kSharedFields[f].column);
      continue;
    }
    if (lossless) {
      // At most one property per row: the first check that is on, has not failed yet and
      // finds a difference.
      const std::array<std::pair<bool, bool>, kPropertyCount> checks = {{
          {settings.joinMatchRate, row->sampleRate != reference->sampleRate},
          {settings.joinMatchChannels, row->channels != reference->channels},
          {settings.joinMatchVersion, row->mpegVersion != reference->mpegVersion},
          {settings.joinMatchLayer, row->layer != reference->layer},
          {settings.joinMatchBitrateMode, row->bitrateMode != reference->bitrateMode},
      }};
      for (int p = 0; p < kPropertyCount; ++p) {
        if (checks[p].first && !result.failed[p] && checks[p].second) {
          result.failed[p] = true;
          result.culprits[p] = {reference->FullPath(), row->FullPath()};
          break;
        }
      }
    } else {
      for (std::size_t f = 0; f < kSharedFields.size(); ++f) {
        if (shared[f] && *shared[f] != ColumnText(*row, kSharedFields[f].column))
          shared[f].reset();
      }
    }
  }

  if (lossless) {
    task.directMode = true;
    task.outputChannels = task.channels;
    task.outputSampleRate = task.sampleRate;
    // The first source's copied tag holds that source's TLEN; the joiner rewrites it in
    // place, and where the join's length has more digits the tag is written again here.
    if (settings.copyId3v2)
      task.retagOutput = [](const std::string& path, std::uint64_t playMs, bool stale) {
        OutputTagEdit edit;
        edit.playMs = playMs;
        edit.playLengthStale = stale;
        return WriteOutputTags(path, edit);
      };
  } else {
    for (std::size_t f = 0; f < kSharedFields.size(); ++f) {
      if (shared[f] && !shared[f]->empty())
        task.outputTags[kSharedFields[f].key] = *shared[f];
    }
    task.outputChannels = OutputChannels(settings, task.channels);
    task.outputSampleRate = OutputSampleRate(settings, task.sampleRate);
  }

  // Progress denominator: every source's samples (and the silence after it) at the output's
  // rate and channel count.
  std::uint64_t total = 0;
  const std::size_t count = task.joinSources.size();
  for (std::size_t i = 0; i < count; ++i) {
    const CFileToBeJoin& source = task.joinSources[i];
    const double input = static_cast<double>(source.channels) * source.sampleRate;
    const double ratio =
        input > 0 ? static_cast<double>(task.outputChannels) * task.outputSampleRate / input : 0;
    task.resampleRatio = ratio;
    const double silence =
        i + 1 < count ? static_cast<double>(settings.joinSilenceSeconds) * input : 0;
    total += TruncatedCount((static_cast<double>(sourceSamples[i]) + silence) * ratio + 0.5);
    if (!lossless &&
        (source.channels != task.outputChannels || source.sampleRate != task.outputSampleRate))
      task.needsConversion = true;
  }
  if (count > 1 && task.outputChannels > 0)
    total -= total % static_cast<std::uint64_t>(task.outputChannels);
  task.totalSamples = static_cast<std::int64_t>(total);
  return result;
}

std::vector<const CListEntry*> Pointers(const std::vector<CListEntry>& rows) {
  std::vector<const CListEntry*> pointers;
  pointers.reserve(rows.size());
  for (const CListEntry& row : rows)
    pointers.push_back(&row);
  return pointers;
}

// The joined file's extension: a lossless join is a stream of its first source's layer
// (".mp1", ".mp2"), as a cut piece is; what the encoder writes is always MP3.
std::string JoinExtension(const JoinAssembly& join, bool lossless) {
  if (lossless && join.layer == MpegLayer::kI)
    return "mp1";
  if (lossless && join.layer == MpegLayer::kII)
    return "mp2";
  return kJoinOutputExtension;
}

std::string UpperCased(std::string text) {
  for (char& c : text)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// "<stem> (n).mp3" for "<stem>.mp3".
std::string NumberedPath(const std::string& path, int n) {
  const std::size_t dot = path.rfind('.');
  return path.substr(0, dot) + " (" + std::to_string(n) + ")" + path.substr(dot);
}

void ShowNotEnoughFiles(IPromptsPort& prompts) {
  prompts.ShowMessage(kNotEnoughFilesMessage, kNotEnoughFilesCaption, MessageIcon::kWarning);
}

void AddJoinTask(CJobPlan& plan, std::unique_ptr<CConversionTask> task) {
  plan.jobTotalSamples += static_cast<std::uint64_t>(task->totalSamples);
  task->taskIndex = static_cast<std::int64_t>(plan.tasks.size());
  plan.tasks.push_back(std::move(task));
}

}  // namespace

std::optional<bool> JoinIsLossless(const CSettings& settings) {
  switch (settings.joinMode) {
    case 0:
    case 1:
      return true;
    case 2:
      return false;
    default:
      return std::nullopt;
  }
}

std::string JoinOutputFileName(const std::string& text, const CSettings& settings,
                               const std::string& extension) {
  std::string cleaned = CleanFieldValue(text, settings.replaceRules);
  if (cleaned.empty())
    cleaned = "_";
  return SafeComponent({{cleaned, NamePiece::kValue}, {"." + extension, NamePiece::kWhole}});
}

namespace {

CJobPlan PlanJoin(const JobBuildContext& context, const JobRows& source, bool lossless) {
  const CSettings& settings = context.settings;
  // Rows of files that are gone stay: the join task names them and stops before writing.
  const std::vector<CListEntry>& rows = source.entries;
  if (rows.size() < 2) {
    ShowNotEnoughFiles(context.prompts);
    return {};
  }

  CJobPlan plan;
  plan.jobMode = JobMode::kJoin;
  const std::string folder = WithSlash(settings.joinOutputFolder);
  if (settings.joinUseDefaultName == 1)
    plan.outputFolders.push_back(folder);

  JoinAssembly join = AssembleJoin(Pointers(rows), lossless, settings);
  if (lossless) {
    if (join.AnyFailed()) {
      context.prompts.ShowMessage(join.RefusalText(), kErrorCaption, MessageIcon::kError);
      return {};
    }
    if (settings.joinMode == 0 && join.cueTrackSkipped)
      context.prompts.ShowMessage(kQuickModeCueMessage, kErrorCaption, MessageIcon::kError);
  }
  // One source is no join: nothing runs, and nothing is asked. The rows left out for being
  // unreadable go to the plan, as no task will log them.
  if (join.task->joinSources.size() < 2) {
    CJobPlan nothing;
    nothing.jobMode = JobMode::kJoin;
    nothing.leftOut = join.task->leftOutSources;
    return nothing;
  }

  const std::string extension = JoinExtension(join, lossless);
  if (settings.joinUseDefaultName == 1) {
    join.task->outputPath =
        folder + JoinOutputFileName(settings.joinDefaultName, settings, extension);
  } else {
    SaveFileRequest request;
    request.initialPath = folder + settings.joinDefaultName;
    request.defaultExtension = extension;
    request.filterDescription = UpperCased(extension) + " Files  (*." + extension + ")";
    request.overwritePrompt = true;
    const std::optional<std::string> chosen = context.prompts.AskSaveFile(request);
    if (!chosen || chosen->empty())
      return {};
    join.task->outputPath = *chosen;
  }
  AddJoinTask(plan, std::move(join.task));
  plan.settings = std::make_shared<const CSettings>(settings);
  return plan;
}

CJobPlan PlanGroupJoins(const JobBuildContext& context, const std::vector<CListEntry>& rows,
                        const std::vector<ListGroup>& groups, bool lossless) {
  const CSettings& settings = context.settings;
  if (rows.size() < 2) {
    ShowNotEnoughFiles(context.prompts);
    return {};
  }

  CJobPlan plan;
  plan.jobMode = JobMode::kJoin;
  const std::string folder = WithSlash(settings.joinOutputFolder);
  if (settings.joinUseDefaultName == 1)
    plan.outputFolders.push_back(folder);

  std::set<std::string> usedOutputs;
  // A group the lossless checks refuse is left out and named; the others are joined.
  std::string refusals;
  for (const ListGroup& group : groups) {
    if (group.rows.size() < 2)
      continue;
    std::vector<const CListEntry*> members;
    for (std::size_t row : group.rows) {
      if (row < rows.size())
        members.push_back(&rows[row]);
    }
    JoinAssembly join = AssembleJoin(members, lossless, settings);
    if (lossless && join.AnyFailed()) {
      refusals += "The group \"" + (group.header.empty() ? std::string("(no tag)") : group.header) +
                  "\" is not joined:\n" + join.RefusalText() + "\n\n";
      continue;
    }
    if (join.task->joinSources.size() < 2)
      continue;
    // Headers that differ only in characters the cleaning replaces would name one file
    // twice; the later group gets the next free number instead of landing on the earlier one.
    const std::string name =
        JoinOutputFileName(group.header, settings, JoinExtension(join, lossless));
    std::string output = folder + name;
    for (int n = 2; !usedOutputs.insert(output).second; ++n)
      output = NumberedPath(folder + name, n);
    join.task->outputPath = std::move(output);
    AddJoinTask(plan, std::move(join.task));
  }
  if (!refusals.empty()) {
    refusals.erase(refusals.find_last_not_of('\n') + 1);
    context.prompts.ShowMessage(refusals, kErrorCaption,
                                plan.tasks.empty() ? MessageIcon::kError : MessageIcon::kWarning);
  }
  if (plan.tasks.empty())
    return {};
  if (std::find(plan.outputFolders.begin(), plan.outputFolders.end(), folder) ==
      plan.outputFolders.end())
    plan.outputFolders.push_back(folder);
  plan.byGroups = true;
  plan.settings = std::make_shared<const CSettings>(settings);
  return plan;
}

std::shared_ptr<CJobRecipe> JoinRecipe(const JobBuildContext& context,
                                       CJobRecipe::Command command,
                                       std::vector<CListEntry> rows, bool lossless,
                                       const CRecordingPrompts& recording) {
  auto recipe = std::make_shared<CJobRecipe>();
  recipe->command = command;
  recipe->rows = std::move(rows);
  recipe->lossless = lossless;
  recipe->settings = context.settings;
  recipe->patterns = context.patterns;
  recipe->answers = recording.answers();
  return recipe;
}

}  // namespace

CJobPlan JoinFiles(const JobBuildContext& context, const JobRows& source, bool lossless) {
  if (context.busy)
    return {};
  CRecordingPrompts recording(context.prompts);
  const JobBuildContext recorded{context.list, context.settings, context.patterns, recording,
                                 context.busy};
  CJobPlan plan = PlanJoin(recorded, source, lossless);
  if (!plan.empty())
    plan.recipe =
        JoinRecipe(context, CJobRecipe::Command::kJoin, source.entries, lossless, recording);
  return plan;
}

CJobPlan JoinGroups(const JobBuildContext& context, const CGrouping& grouping, bool lossless) {
  if (context.busy)
    return {};
  if (!grouping.grouped()) {
    context.prompts.ShowMessage(kGroupFirstMessage, kErrorCaption, MessageIcon::kError);
    return {};
  }
  // Rows of files that are gone stay: their group's task names them and stops before writing.
  CRecordingPrompts recording(context.prompts);
  const JobBuildContext recorded{context.list, context.settings, context.patterns, recording,
                                 context.busy};
  std::vector<CListEntry> rows = context.list.Entries();
  std::vector<ListGroup> groups = grouping.Groups();
  CJobPlan plan = PlanGroupJoins(recorded, rows, groups, lossless);
  if (!plan.empty()) {
    auto recipe = JoinRecipe(context, CJobRecipe::Command::kJoinGroups, std::move(rows),
                             lossless, recording);
    recipe->groups = std::move(groups);
    plan.recipe = std::move(recipe);
  }
  return plan;
}

CJobPlan JoinGroupList(const JobBuildContext& context, const std::vector<CListEntry>& rows,
                       const std::vector<ListGroup>& groups, bool lossless) {
  if (context.busy)
    return {};
  return PlanGroupJoins(context, rows, groups, lossless);
}

}  // namespace sundrel
