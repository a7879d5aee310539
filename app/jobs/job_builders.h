// The job builders: Cut, Cut Section, Join and Join By Groups turn the file list and the
// settings into a planned job (job_plan.h). A builder checks the settings and the rows,
// works out every output's source, section, format, sample counts and name, and returns the
// tasks with the job's totals. It talks to the user only through the prompts port - its
// refusals and notices, the playlist and output file questions - and runs nothing: the plan
// is handed to the job runner (app/shell), or shown by a dry run.
//
// Threads: the list's owner thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/grouping.h"
#include "app/jobs/job_plan.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/overlap_sections.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

namespace sundrel {

// ---- texts the builders show ----
inline constexpr const char* kInvalidParametersCaption = "Invalid Parameters";
inline constexpr const char* kInvalidLengthMessage =
    "InvalidTime Time Length, Please Enter One between 00:00:01.000 and 23:59:59.999!";
inline constexpr const char* kInvalidCountMessage =
    "Invalid Cutting Count, Please Enter A Value between 2 and 10000";
inline constexpr const char* kInvalidSizeMessage =
    "Invalid File Size, Please Enter A Value between 0.001 and 4096 MB";
inline constexpr const char* kInvalidStartEndMessage = "Invalid Start And End!";
inline constexpr const char* kInvalidSectionsMessage =
    "The Start Point and End Point are Invalid for Some Files, These Ones will Be Skipped!";
inline constexpr const char* kShortFilesCaption = "Notice";
inline constexpr const char* kShortFilesMessage =
    "The Size of Some Files is Less than 0.2MB!\r\nThe Lenght of Some Files is Less than 3 "
    "Secs!\r\nThey will be Skipped!";
inline constexpr const char* kSelectOneFileMessage = "Please select ONE file!";
inline constexpr const char* kNotEnoughFilesCaption = "Not Enough Files";
inline constexpr const char* kNotEnoughFilesMessage =
    "At Lease 2 Files are Required to Perform a Joining Task!";
inline constexpr const char* kErrorCaption = "Error";
inline constexpr const char* kLosslessRefusedMessage =
    "Can NOT Perform a Lossless Joining Task!\r\n";
inline constexpr const char* kMismatchedFrequency = "\r\nMismatched Sampling Frequency.";
inline constexpr const char* kMismatchedChannels = "\r\nMismatched Channel Count.";
inline constexpr const char* kMismatchedVersion = "\r\nMismatched MPEG Version.";
inline constexpr const char* kMismatchedLayer = "\r\nMismatched Audio Layer.";
inline constexpr const char* kMismatchedBitrateMode = "\r\nMismatched CBR, VBR, ABR Mode.";
inline constexpr const char* kQuickModeCueMessage =
    "Quick Mode does NOT Work with Cue File!\r\nSome Files will be Skipped!";
inline constexpr const char* kGroupFirstMessage = "Please Group the Files First";
// The window names a plan's leftOut rows in one message with this caption and this first
// line, then "<file>: <reason>" per row.
inline constexpr const char* kUnreadableSkippedCaption = "Notice";
inline constexpr const char* kUnreadableSkippedMessage =
    "These files cannot be read as MPEG audio and will be skipped:";
// kUnreadableSkippedMessage followed by "\r\n<file>: <reason>" for each row.
std::string UnreadableSkippedText(const std::vector<LeftOutSource>& rows);
// What a job says of an unreadable row: its reason, or "cannot be read" when none was kept.
std::string UnreadableReason(const CListEntry& row);
// A "CutPattern" past the end of the pattern list abandons the job with this.
inline constexpr const char* kInvalidArgumentMessage = "Encountered an improper argument.";

// The playlist question of a cut job: the file is CutDesDir + "Untitled Playlist".
inline constexpr const char* kPlaylistDefaultName = "Untitled Playlist";
inline constexpr const char* kPlaylistExtension = "m3u";
inline constexpr const char* kJoinOutputExtension = "mp3";

// What every builder reads: the file list, the live settings (copied into the plan), the pattern
// list and the user.
struct JobBuildContext {
  CFileList& list;
  const CSettings& settings;
  const std::vector<std::string>& patterns;
  IPromptsPort& prompts;
  // The main window is loading files or closing: every builder returns at once.
  bool busy = false;
};

// The rows a command works on: every row of the list (Cut, Join) or the view's selection (Cut
// Selected, Join Selected, Cut Section). A row whose file is gone or has changed since it was
// loaded stays in the job: each task checks its sources' stamps when it starts and fails,
// naming the file and the reason, before it writes anything (so a join never runs without
// one of its parts).
struct JobRows {
  std::vector<CListEntry> entries;
  bool selection = false;

  static JobRows All(const CFileList& list) { return {list.Entries(), false}; }
  static JobRows Selected(const CFileList& list, const std::vector<std::size_t>& rows) {
    return {list.EntriesAt(rows), true};
  }
};

// "Mode" checks before a cut; a failure shows its message titled "Invalid Parameters" and
// returns false. Mode 3 and unknown modes always pass.
bool ValidateCutParameters(const CSettings& settings, IPromptsPort& prompts);

// Cut: `rows` (every row, or the selected rows) into pieces. `sections` (the section editor's, in
// per-channel samples) replaces the cutting mode when `fromSectionEditor`; otherwise
// "OvrDur" of at least 1 s makes overlapping sections in modes 0 and 1. Short files are
// skipped with the "Notice" (cue tracks only when under 1 s, silently); batch sections
// (mode 4) that do not fit a file skip it with one message for the job. With "CutM3U" the
// playlist file is asked for (a cancelled question runs the cut without one). Every cut is
// lossless. Unreadable rows go to the plan's leftOut with their reasons, for the front end to
// name. An empty plan runs nothing.
CJobPlan CutFiles(const JobBuildContext& context, const JobRows& rows,
                  const std::vector<SectionSpan>& sections = {}, bool fromSectionEditor = false);

// What the section editor is given for the one selected row.
struct SectionEditorRequest {
  std::uint64_t perChannelSamples = 0;  // totalSamples / channels
  std::string path;                     // Path column + Name column
  double samplesPer10Ms = 0;            // sampleRate x 0.01
  int sampleRate = 0;
  int channels = 0;
  bool isCueTrack = false;
  std::uint64_t trackStartSample = 0;
};

// The section editor (Part of the section dialog, a later front end): the chosen sections in
// per-channel samples, or nothing when the user cancelled.
class ISectionEditorPort {
 public:
  virtual ~ISectionEditorPort() = default;
  virtual std::optional<std::vector<SectionSpan>> EditSections(
      const SectionEditorRequest& request) = 0;
};

// Cut Section: exactly one row in `selected` (else "Please select ONE file!"), through the
// editor, then CutFiles of its sections. A row whose file is gone, has changed since it was
// loaded, or is unreadable is named with the reason instead.
CJobPlan CutSection(const JobBuildContext& context, const std::vector<CListEntry>& selected,
                    ISectionEditorPort& editor);

// Whether the join commands join losslessly: "JoiMode" 0 and 1 yes, 2 no; any other value
// makes the join commands do nothing.
std::optional<bool> JoinIsLossless(const CSettings& settings);

// Join: `rows` (every row, or the selected rows) into one output. Lossless joins are refused with
// the mismatch message when the rows differ in a property "JoiDec..." asks to match; quick mode
// ("JoiMode" 0) leaves cue tracks out with a message. Lossy joins keep the tag fields all rows
// share and choose the output format from "LameChannel" and "Freq". Unreadable rows are left
// out and logged by the task as warnings (so it cannot end "OK"); when too few rows remain to
// join, they go to the plan's leftOut instead. The output goes to "JoiDesDir" under
// "JoiDefName" with "JoiAskMe" 1, else the user is asked (cancel: no job); its extension is
// ".mp3", or the first row's ".mp1" or ".mp2" for a lossless join of Layer I or II rows.
CJobPlan JoinFiles(const JobBuildContext& context, const JobRows& rows, bool lossless);

// Join By Groups: one output per group (of every row) of at least two rows of the grouped list,
// named after the group; a mismatch in any group abandons the whole job.
CJobPlan JoinGroups(const JobBuildContext& context, const CGrouping& grouping, bool lossless);

// Join By Groups over `groups` of `rows` as they were listed (a resumed job's): what
// JoinGroups plans once the list is grouped. Records no recipe.
CJobPlan JoinGroupList(const JobBuildContext& context, const std::vector<CListEntry>& rows,
                       const std::vector<ListGroup>& groups, bool lossless);

// The file name of a joined output made from `text` (the joined file's name or a group's
// header): cleaned by the replacement rules, "_" when nothing is left, "." + `extension`
// added (a lossless join of Layer I or II sources keeps their ".mp1" or ".mp2"), cut to what
// a file system takes. Never climbs out of the output folder.
std::string JoinOutputFileName(const std::string& text, const CSettings& settings,
                               const std::string& extension = kJoinOutputExtension);

}  // namespace sundrel
