// Cut and Cut Section: one lossless cut task per row, or per section of a row.
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "app/jobs/job_builders.h"
#include "app/jobs/output_naming.h"
#include "app/jobs/output_reservation.h"
#include "app/jobs/output_tag_writer.h"
#include "app/jobs/pattern_list.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/piece_name.h"

namespace sundrel {

namespace {

constexpr double kShortFileSeconds = 3.0;
constexpr double kShortFileMB = 0.2;
constexpr double kShortestCutSeconds = 1.0;
constexpr double kShortestOverlapSeconds = 1.0;
constexpr std::uint32_t kShortestLengthMs = 1000;
constexpr std::uint64_t kShortestBatchMs = 1000;

std::uint64_t SaturatingProduct(std::uint64_t a, std::uint64_t b) {
  if (a != 0 && b > UINT64_MAX / a)
    return UINT64_MAX;
  return a * b;
}

// The output's extension made the one of its source's layer (".mp1", ".mp2", ".mp3"): a
// lossless piece is the same kind of stream. Only the file name is looked at (a dot in a
// folder name is no extension).
std::string WithLayerExtension(const std::string& path, std::optional<MpegLayer> layer) {
  const std::size_t slash = path.rfind('/');
  const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  std::string stem = dot != std::string::npos && dot >= nameStart ? path.substr(0, dot) : path;
  return stem + (layer == MpegLayer::kI ? ".mp1" : layer == MpegLayer::kII ? ".mp2" : ".mp3");
}

std::string WithSlash(std::string folder) {
  if (!folder.empty() && folder.back() != '/')
    folder += '/';
  return folder;
}

class CCutBuilder {
 public:
  CCutBuilder(const JobBuildContext& context, const std::vector<SectionSpan>& sections,
              bool fromSectionEditor)
      : context_(context),
        settings_(context.settings),
        editorSections_(sections),
        fromSectionEditor_(fromSectionEditor) {}

  CJobPlan Build(const JobRows& source);

 private:
  // False when the job must be abandoned.
  bool AddRow(const CListEntry& row);
  // Where the row's outputs go: "CutDesDir", or the row's own folder ("Same as Source").
  std::string OutputFolder(const CListEntry& row) const;
  std::optional<std::string> OutputBase(const CListEntry& row);
  void AddTask(std::unique_ptr<CConversionTask> task);
  // A cue track's pieces get the sheet's texts; every piece whose copied tag holds a TLEN
  // too short for it gets its length.
  void SetTagWriter(const CListEntry& row, CConversionTask& task) const;

  const JobBuildContext& context_;
  const CSettings& settings_;
  const std::vector<SectionSpan>& editorSections_;
  bool fromSectionEditor_;
  CJobPlan plan_;
  bool shortFileSkipped_ = false;
  bool invalidSection_ = false;
};

CJobPlan CCutBuilder::Build(const JobRows& source) {
  // Rows of files that are gone stay: their tasks fail with the reason, rather than the rows
  // vanishing from the list and the job without a word.
  const std::vector<CListEntry>& rows = source.entries;
  if (!source.selection && rows.empty())
    return {};
  if (!fromSectionEditor_ && !ValidateCutParameters(settings_, context_.prompts))
    return {};

  plan_.jobMode = JobMode::kCut;
  plan_.jobTotalSamples = 0;
  if (settings_.cutBesideSource != 1)
    plan_.outputFolders.push_back(WithSlash(settings_.cutOutputFolder));

  for (const CListEntry& row : rows) {
    if (!AddRow(row))
      return {};
  }

  if (settings_.cutMode == 4 && invalidSection_)
    context_.prompts.ShowMessage(kInvalidSectionsMessage, MessageIcon::kError);
  if (shortFileSkipped_)
    context_.prompts.ShowMessage(kShortFilesMessage, kShortFilesCaption, MessageIcon::kInformation);
  if (plan_.tasks.empty()) {
    // Nothing runs; the plan still says what kind of job left which rows out.
    CJobPlan nothing;
    nothing.jobMode = JobMode::kCut;
    nothing.leftOut = std::move(plan_.leftOut);
    return nothing;
  }

  if (settings_.writeCutPlaylist) {
    SaveFileRequest request;
    request.initialPath = WithSlash(settings_.cutOutputFolder) + kPlaylistDefaultName;
    request.defaultExtension = kPlaylistExtension;
    request.filterDescription = std::string(" Playlist File  (*.") + kPlaylistExtension + ")";
    request.overwritePrompt = true;
    if (std::optional<std::string> chosen = context_.prompts.AskSaveFile(request))
      plan_.playlistPath = *chosen;
  }
  ReserveOutputNames(plan_.tasks, settings_.whenOutputExists == kFileExistsRename);
  plan_.settings = std::make_shared<const CSettings>(settings_);
  return std::move(plan_);
}

std::string CCutBuilder::OutputFolder(const CListEntry& row) const {
  return settings_.cutBesideSource == 1 ? row.path : WithSlash(settings_.cutOutputFolder);
}

std::optional<std::string> CCutBuilder::OutputBase(const CListEntry& row) {
  // "Same as Source" chooses the folder only: the pattern still names the outputs, so that
  // the pieces of a file are numbered there as anywhere else. (A name that comes out as the
  // source's own is given a free one beside it: a source is never opened for writing.)
  const std::optional<std::string> pattern =
      SelectedPattern(context_.patterns, settings_.cutPattern);
  if (!pattern)
    return std::nullopt;
  return WithLayerExtension(ExpandPatternIn(row, *pattern, settings_, OutputFolder(row)),
                            row.layer);
}

bool CCutBuilder::AddRow(const CListEntry& row) {
  if (row.unreadable) {
    plan_.leftOut.push_back({row.FullPath(), UnreadableReason(row)});
    return true;
  }
  if (!row.isCueTrack && (row.duration < kShortFileSeconds || row.sizeMB < kShortFileMB)) {
    shortFileSkipped_ = true;
    return true;
  }
  if (row.duration < kShortestCutSeconds)
    return true;

  const std::uint64_t total = row.totalSamples;
  const int channels = row.channels;
  const int rate = row.sampleRate;

  std::vector<SectionSpan> sections;
  bool haveList = false;
  if (fromSectionEditor_) {
    haveList = true;
    for (const SectionSpan& span : editorSections_) {
      const auto perSample = static_cast<std::uint64_t>(channels > 0 ? channels : 0);
      sections.push_back(
          {SaturatingProduct(span.start, perSample), SaturatingProduct(span.length, perSample)});
    }
  } else if (settings_.overlapSeconds >= kShortestOverlapSeconds &&
             (settings_.cutMode == 0 || settings_.cutMode == 1)) {
    sections = settings_.cutMode == 0
                   ? OverlapSectionsByLength(total, channels, rate, settings_.pieceLengthMs,
                                             settings_.overlapSeconds)
                   : OverlapSectionsByCount(total, channels, rate, settings_.pieceCount,
                                            settings_.overlapSeconds);
    haveList = !sections.empty();
  }

  const std::optional<std::string> base = OutputBase(row);
  if (!base) {
    context_.prompts.ShowMessage(kInvalidArgumentMessage, kErrorCaption, MessageIcon::kError);
    return false;
  }
  // The naming keeps every output inside the output folder; a row for which that would
  // not hold is left out rather than written elsewhere.
  if (!OutputPathStaysInside(*base, OutputFolder(row)))
    return true;

  const std::size_t count = haveList ? sections.size() : 1;
  for (std::size_t k = 0; k < count; ++k) {
    auto task = std::make_unique<CConversionTask>();
    task->sourcePath = row.FullPath();
    task->sourceStamp = row.stamp;
    task->outputPath = *base;
    task->directMode = true;
    // The tracks of a sheet share the file the pattern takes its name from: their outputs
    // are numbered by the sheet.
    if (row.isCueTrack && row.trackNumber > 0)
      task->cueTrack = {row.trackNumber, row.trackTotal};
    if (haveList)
      task->outputPath =
          task->cueTrack.track > 0
              ? TrackPieceOutputPath(*base, task->cueTrack, static_cast<std::int64_t>(k + 1),
                                     static_cast<std::int64_t>(count), settings_.numberDigits)
              : PieceOutputPath(*base, static_cast<std::int64_t>(k + 1),
                                static_cast<std::int64_t>(count), settings_.numberDigits);
    task->sourceExtra = row.entryKind;
    task->channels = channels;
    task->sampleRate = rate;
    task->tagFlags = row.tagFlags;
    task->samplesPerFrame = row.samplesPerFrame;
    task->needsConversion = false;
    task->outputChannels = channels;
    task->outputSampleRate = rate;
    const double inputRate = static_cast<double>(channels) * rate;
    task->resampleRatio = inputRate > 0 ? static_cast<double>(task->outputChannels) *
                                              task->outputSampleRate / inputRate
                                        : 1.0;

    std::uint64_t start = 0;
    std::uint64_t length = 0;
    if (haveList) {
      start = sections[k].start;
      length = sections[k].length;
    } else if (settings_.cutMode == 4) {
      const double cr = static_cast<double>(channels) * rate;
      start = TruncatedCount(static_cast<double>(settings_.sectionStartMs) / 1000.0 * cr);
      // A section that starts at or past the end of the file has nothing to cut (a length of
      // 0 would even mean "to the end").
      if (settings_.sectionStartMs >= settings_.sectionEndMs || start >= total) {
        invalidSection_ = true;
        return true;
      }
      length = TruncatedCount(
          static_cast<double>(settings_.sectionEndMs - settings_.sectionStartMs) / 1000.0 * cr);
    } else {
      task->splitByMode = true;
    }
    if (haveList && start >= total)
      continue;  // a section beyond the file's end has nothing to cut
    if (length != 0 && length > total - start)
      length = total - start;

    if (row.isCueTrack) {
      if (length == 0)
        length = total;
      start += row.trackStartSample;
    }
    const std::uint64_t samples = length != 0 ? length : total;
    std::uint64_t taskTotal =
        TruncatedCount(static_cast<double>(samples) * task->resampleRatio + 0.5);
    if (!haveList && settings_.cutMode == 3)
      task->amplitudeMode = true;
    if (task->outputChannels > 0)
      taskTotal -= taskTotal % static_cast<std::uint64_t>(task->outputChannels);
    plan_.jobTotalSamples += task->amplitudeMode ? 2 * taskTotal : taskTotal;
    if (task->amplitudeMode)
      taskTotal *= 2;  // the scan reads the file once more

    task->startSample = static_cast<std::int64_t>(start);
    task->lengthSamples = static_cast<std::int64_t>(length);
    task->totalSamples = static_cast<std::int64_t>(taskTotal);
    task->allConstantBitrate = row.bitrateMode == 1;
    SetTagWriter(row, *task);
    AddTask(std::move(task));
  }
  return true;
}

void CCutBuilder::SetTagWriter(const CListEntry& row, CConversionTask& task) const {
  if (!row.isCueTrack && !settings_.copyId3v2)
    return;
  OutputTagEdit edit;
  if (row.isCueTrack)
    edit.cueTrack = CueTrackTagsOf(row);
  edit.writeID3v1 = settings_.copyId3v1;
  task.retagOutput = [edit](const std::string& path, std::uint64_t playMs, bool stale) {
    OutputTagEdit piece = edit;
    piece.playMs = playMs;
    piece.playLengthStale = stale;
    return WriteOutputTags(path, piece);
  };
}

void CCutBuilder::AddTask(std::unique_ptr<CConversionTask> task) {
  task->taskIndex = static_cast<std::int64_t>(plan_.tasks.size());
  plan_.tasks.push_back(std::move(task));
}

}  // namespace

std::string UnreadableReason(const CListEntry& row) {
  return row.unreadableReason.empty() ? "cannot be read" : row.unreadableReason;
}

std::string UnreadableSkippedText(const std::vector<LeftOutSource>& rows) {
  std::string text = kUnreadableSkippedMessage;
  for (const LeftOutSource& row : rows)
    text += "\r\n" + row.path + ": " + row.reason;
  return text;
}

bool ValidateCutParameters(const CSettings& settings, IPromptsPort& prompts) {
  const char* message = nullptr;
  switch (settings.cutMode) {
    case 0:
      if (settings.pieceLengthMs < kShortestLengthMs)
        message = kInvalidLengthMessage;
      break;
    case 1:
      if (settings.pieceCount < 2 || settings.pieceCount > 10000)
        message = kInvalidCountMessage;
      break;
    case 2:
      // Written so that a NaN read from a damaged file fails too.
      if (!(settings.pieceSizeMb >= 0.001 && settings.pieceSizeMb <= 4096))
        message = kInvalidSizeMessage;
      break;
    case 4:
      // An unsigned difference: an end before the start passes here and fails per file.
      if (settings.sectionEndMs - settings.sectionStartMs < kShortestBatchMs)
        message = kInvalidStartEndMessage;
      break;
    default:
      break;
  }
  if (!message)
    return true;
  prompts.ShowMessage(message, kInvalidParametersCaption, MessageIcon::kError);
  return false;
}

CJobPlan CutFiles(const JobBuildContext& context, const JobRows& rows,
                  const std::vector<SectionSpan>& sections, bool fromSectionEditor) {
  if (context.busy)
    return {};
  CRecordingPrompts recording(context.prompts);
  const JobBuildContext recorded{context.list, context.settings, context.patterns, recording,
                                 context.busy};
  CJobPlan plan = CCutBuilder(recorded, sections, fromSectionEditor).Build(rows);
  if (!plan.empty()) {
    auto recipe = std::make_shared<CJobRecipe>();
    recipe->command = CJobRecipe::Command::kCut;
    recipe->rows = rows.entries;
    recipe->sections = sections;
    recipe->fromSectionEditor = fromSectionEditor;
    recipe->settings = context.settings;
    recipe->patterns = context.patterns;
    recipe->answers = recording.answers();
    plan.recipe = std::move(recipe);
  }
  return plan;
}

CJobPlan CutSection(const JobBuildContext& context, const std::vector<CListEntry>& rows,
                    ISectionEditorPort& editor) {
  if (context.busy)
    return {};
  if (rows.size() != 1) {
    context.prompts.ShowMessage(kSelectOneFileMessage, MessageIcon::kInformation);
    return {};
  }
  const CListEntry& row = rows.front();
  // The editor plays and shows the file: one that is gone, changed or unreadable is named
  // instead of being passed over without a word.
  std::string problem = SourceChange(row.FullPath(), row.stamp);
  std::error_code error;
  if (problem.empty() && !std::filesystem::exists(row.FullPath(), error))
    problem = "no longer exists";
  if (!problem.empty()) {
    context.prompts.ShowMessage(row.FullPath() + " " + problem + ".", kErrorCaption,
                                MessageIcon::kError);
    return {};
  }
  if (row.unreadable) {
    context.prompts.ShowMessage(UnreadableSkippedText({{row.FullPath(), UnreadableReason(row)}}),
                                kUnreadableSkippedCaption, MessageIcon::kWarning);
    return {};
  }

  SectionEditorRequest request;
  request.perChannelSamples =
      row.channels > 0 ? row.totalSamples / static_cast<std::uint64_t>(row.channels) : 0;
  request.path = row.FullPath();
  request.samplesPer10Ms = row.sampleRate * 0.01;
  request.sampleRate = row.sampleRate;
  request.channels = row.channels;
  request.isCueTrack = row.isCueTrack;
  request.trackStartSample = row.trackStartSample;
  const std::optional<std::vector<SectionSpan>> chosen = editor.EditSections(request);
  if (!chosen || chosen->empty())
    return {};
  return CutFiles(context, JobRows{{row}, true}, *chosen, true);
}

}  // namespace sundrel
