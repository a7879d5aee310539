// The settings panels' rules without their widgets: how a typed or picked value becomes a
// settings field (ranges, units, tenths of a second), how a stored field is shown again, and
// which controls a mode enables. The panels of the window format and forward through these,
// so every rule is checked here without a display. Pure functions; any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

namespace sundrel {

// ---- clock values (time pickers with a milliseconds edit beside them) ----

struct ClockParts {
  std::uint64_t hours = 0;  // may exceed 23 for a stored value
  int minutes = 0;
  int seconds = 0;
  int milliseconds = 0;
};

ClockParts SplitMilliseconds(std::uint64_t ms);
std::uint64_t JoinMilliseconds(const ClockParts& parts);

// The largest value a picker of "HH:mm:ss" and a 0-999 edit can show: 23:59:59.999.
inline constexpr std::uint64_t kLargestPickerMs = 86'399'999;

// "Length": the picked time, then at most 86400000 and at least 1000.
inline constexpr std::uint32_t kMinPieceLengthMs = 1000;
inline constexpr std::uint32_t kMaxPieceLengthMs = 86'400'000;
std::uint32_t PieceLengthFromClock(const ClockParts& parts);

// "GrpLength" in seconds: above 86399 becomes 86399, 0 becomes 1.
std::uint32_t GroupLengthFromClock(std::uint64_t hours, int minutes, int seconds);

// "JoiSilLen" in seconds from the "mm:ss" picker: at most 3599.
inline constexpr std::uint32_t kMaxSilenceSeconds = 3599;
std::uint32_t SilenceLengthFromClock(int minutes, int seconds);

// ---- whole numbers typed into an edit with an up-down ----

// "Count": above 10000 becomes 10000, 1 or less becomes 2.
std::int16_t PieceCountFromTyped(long long typed);
// "GrpCount": kept within 2 to 1000.
std::uint16_t GroupCountFromTyped(long long typed);
// "DigWidth": above 10 becomes 10, 0 or less becomes 1.
std::int16_t DigitWidthFromTyped(long long typed);

// ---- sizes typed in a unit (" KB", " MB", " GB"), stored in MB ----

enum SizeUnit : int { kSizeUnitKB = 0, kSizeUnitMB = 1, kSizeUnitGB = 2 };

// The standard text-to-double reading of an edit: leading blanks skipped, the leading number
// taken, whatever follows ignored; no number at all reads as 0. Independent of the locale.
double ParseTypedReal(std::string_view text);

// A value in `unit` as MB (/ 1024 for KB, as is for MB, x 1024 for GB), and back. An unknown
// unit counts as MB.
double MegabytesFromUnit(double value, int unit);
double MegabytesInUnit(double megabytes, int unit);
// The stored MB value shown in `unit`, "%.6f".
std::string FormatSizeInUnit(double megabytes, int unit);

// "Size": the typed text in `unit`, then at most 4096 and at least 0.001 MB.
double PieceSizeFromTyped(std::string_view text, int unit);
// "GrpSize": the same, kept within 1 and 4096 MB.
double GroupSizeFromTyped(std::string_view text, int unit);

// ---- tenths of a second (up-downs counting tenths, edits showing "%.1f") ----

// "OvrDur" and "MinDur": position / 10 seconds; a value below 1.0 becomes 0.
double SecondsOrNoneFromTenths(int position);
// "Db" and "Dur": position / 10.
double ValueFromTenths(int position);
// The up-down position that shows `value` (rounded to the nearest tenth).
int TenthsFromValue(double value);
// "%.1f", always with a '.'.
std::string FormatTenths(double value);
// "%03d": the milliseconds edits.
std::string FormatMilliseconds(int ms);

// ---- which controls a setting enables ----

// The Cutter panel's controls by "Mode".
struct CutControls {
  bool length = false;     // length picker and its ms edit (mode 0)
  bool count = false;      // count edit and its up-down (mode 1)
  bool overlap = false;    // "Overlapping:", its edit, up-down and "Secs" (modes 0 and 1)
  bool size = false;       // size edit and unit box (mode 2)
  bool amplitude = false;  // the amplitude edits, "Delete Silence", "Stop if ..." (mode 3)
  bool batch = false;      // "Start:", "End:", their pickers and ms edits (mode 4)
};
CutControls CutControlsFor(int mode);

// The Joiner panel's two groups by "JoiMode": the lossless group and its five boxes unless
// the mode is 2, the encoder group only in mode 2.
struct JoinControls {
  bool lossless = false;
  bool lossy = false;
};
JoinControls JoinControlsFor(int joiMode);

// The Output panel: the cutter's "..." unless "Same as Source"; its pattern list, five buttons
// and "Output Pattern:" always (the pattern names the pieces beside their sources too); the
// joiner's "..." and "Default Filename:" unless "Always Ask Me Where to Save File".
struct OutputControls {
  bool cutterFolder = false;
  bool cutterPattern = false;
  bool joinerFolder = false;
};
OutputControls OutputControlsFor(const CSettings& settings);

// "Show Countdown" is shown only while "Act" is 4 (" Log Off") or more.
bool CountdownShown(int act);
// The Task panel's warning is shown while the concurrency index is above 4 or above the
// machine's processor count.
bool ConcurrencyWarningShown(int index, int processorCount);

// ---- the Joiner panel's question ----

inline constexpr const char* kMismatchQuestion =
    "If You Disable this Option, the Generated Files are Probably Non-Compliant. Most Players "
    "have Troubles in Decoding these Ones.\r\n\r\nContinue Anyway?";
inline constexpr const char* kMismatchCaption = "Warning";

// Unchecking one of the first four "Do Not Join Files of Mismatched ..." boxes: asks the
// question and returns true when the box may stay unchecked (the answer was Yes).
bool ConfirmMismatchUncheck(IPromptsPort& prompts);

// ---- output folders ----

// A chosen folder as "CutDesDir" or "JoiDesDir" keep it: with a trailing "/" added when
// missing.
std::string OutputFolderSetting(std::string folder);
// Where the folder picker starts: the current folder when it exists, else nothing ("").
std::string FolderPickerStart(const std::string& current);
// A folder typed or pasted into an output folder field, as the setting stores it: "~" at the
// start stands for `home`, "." and ".." steps are resolved, the slash is added. Nothing for a
// blank or relative text (it would depend on where the program was started); a folder that
// does not exist yet is taken (the job offers to create it).
std::optional<std::string> TypedOutputFolder(const std::string& typed, const std::string& home);

}  // namespace sundrel
