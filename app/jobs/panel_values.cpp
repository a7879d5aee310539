/*
 * Converts between what is typed or picked in the settings panels and the stored settings,
 * clamping each value to its allowed range, and decides which controls are enabled. Clock parts
 * are split from and joined into milliseconds. Sizes are held in megabytes and converted to and
 * from the chosen unit, and slider positions count tenths. Typed folders are trimmed,
 * "~"-expanded, normalized and given a trailing slash.
 */
#include "app/jobs/panel_values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <filesystem>
#include <system_error>

namespace sundrel {

namespace {

constexpr double kMinPieceSizeMB = 0.001;
constexpr double kMinGroupSizeMB = 1.0;
constexpr double kMaxSizeMB = 4096.0;

// The clamp is done in long long before the narrowing cast, so a typed value outside the target
// type's range never wraps.
template <typename T>
T ClampTyped(long long typed, long long low, long long high) {
  return static_cast<T>(std::clamp(typed, low, high));
}

std::string FixedText(double value, int decimals) {
  char buffer[64];
  // to_chars with fixed notation does not depend on the locale; a value that does not fit the
  // buffer gives "0".
  const std::to_chars_result result =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed, decimals);
  if (result.ec != std::errc())
    return "0";
  return std::string(buffer, result.ptr);
}

}  // namespace

ClockParts SplitMilliseconds(std::uint64_t ms) {
  ClockParts parts;
  parts.milliseconds = static_cast<int>(ms % 1000);
  parts.seconds = static_cast<int>(ms / 1000 % 60);
  parts.minutes = static_cast<int>(ms / 60000 % 60);
  // Hours take no modulo, so 90000000 ms splits as 25 h 0 min 0 s 0 ms.
  parts.hours = ms / 3'600'000;
  return parts;
}

std::uint64_t JoinMilliseconds(const ClockParts& parts) {
  // Minutes, seconds and milliseconds are widened before multiplying; parts beyond their clock
  // range are added in as they stand.
  return parts.hours * 3'600'000 + static_cast<std::uint64_t>(parts.minutes) * 60'000 +
         static_cast<std::uint64_t>(parts.seconds) * 1000 +
         static_cast<std::uint64_t>(parts.milliseconds);
}

std::uint32_t PieceLengthFromClock(const ClockParts& parts) {
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(JoinMilliseconds(parts), kMinPieceLengthMs, kMaxPieceLengthMs));
}

std::uint32_t GroupLengthFromClock(std::uint64_t hours, int minutes, int seconds) {
  const std::uint64_t total =
      hours * 3600 + static_cast<std::uint64_t>(minutes) * 60 + static_cast<std::uint64_t>(seconds);
  // The range runs from 1 s to one second short of a day, so 25 h typed gives 86399.
  return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(total, 1, 86399));
}

std::uint32_t SilenceLengthFromClock(int minutes, int seconds) {
  // Negative parts can make the total negative, which clamps to 0.
  const long long total = static_cast<long long>(minutes) * 60 + seconds;
  return static_cast<std::uint32_t>(std::clamp<long long>(total, 0, kMaxSilenceSeconds));
}

std::int16_t PieceCountFromTyped(long long typed) {
  return ClampTyped<std::int16_t>(typed, 2, 10000);
}

std::uint16_t GroupCountFromTyped(long long typed) {
  return ClampTyped<std::uint16_t>(typed, 2, 1000);
}

std::int16_t DigitWidthFromTyped(long long typed) {
  return ClampTyped<std::int16_t>(typed, 1, 10);
}

double ParseTypedReal(std::string_view text) {
  // Leading white space and one "+" are skipped here, because from_chars accepts neither.
  const std::size_t first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos)
    return 0.0;
  text.remove_prefix(first);
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  double value = 0.0;
  const std::from_chars_result result =
      std::from_chars(text.data(), text.data() + text.size(), value);
  // Unparsable or out-of-range text, infinity and NaN all read as 0; text after the number is
  // ignored, so "2.5MB" gives 2.5.
  if (result.ec != std::errc() || !std::isfinite(value))
    return 0.0;
  return value;
}

double MegabytesFromUnit(double value, int unit) {
  switch (unit) {
    case kSizeUnitKB:
      return value / 1024.0;
    case kSizeUnitGB:
      return value * 1024.0;
    default:
      return value;
  }
}

double MegabytesInUnit(double megabytes, int unit) {
  switch (unit) {
    case kSizeUnitKB:
      return megabytes * 1024.0;
    case kSizeUnitGB:
      return megabytes / 1024.0;
    default:
      return megabytes;
  }
}

std::string FormatSizeInUnit(double megabytes, int unit) {
  return FixedText(MegabytesInUnit(megabytes, unit), 6);
}

double PieceSizeFromTyped(std::string_view text, int unit) {
  // Example: 500 typed in KB is 0.48828125 MB, which is within range; 0 clamps to 0.001 MB, and 5
  // GB clamps to 4096 MB.
  return std::clamp(MegabytesFromUnit(ParseTypedReal(text), unit), kMinPieceSizeMB, kMaxSizeMB);
}

double GroupSizeFromTyped(std::string_view text, int unit) {
  return std::clamp(MegabytesFromUnit(ParseTypedReal(text), unit), kMinGroupSizeMB, kMaxSizeMB);
}

double SecondsOrNoneFromTenths(int position) {
  const double seconds = ValueFromTenths(position);
  // Positions below ten tenths mean no value, so 0.9 s gives 0.
  return seconds < 1.0 ? 0.0 : seconds;
}

double ValueFromTenths(int position) {
  return position / 10.0;
}

int TenthsFromValue(double value) {
  if (!std::isfinite(value))
    return 0;
  // The value is clamped to ±1e8 before scaling so the rounded tenths fit an int; NaN and
  // infinities give 0.
  return static_cast<int>(std::lround(std::clamp(value, -1e8, 1e8) * 10.0));
}

std::string FormatTenths(double value) {
  return FixedText(value, 1);
}

std::string FormatMilliseconds(int ms) {
  std::string text = std::to_string(std::clamp(ms, 0, 999));
  // Pads to three digits, so 7 gives "007"; the clamp keeps the text at most three long, so the
  // pad count never goes below zero.
  return std::string(3 - text.size(), '0') + text;
}

CutControls CutControlsFor(int mode) {
  CutControls controls;
  controls.length = mode == 0;
  controls.count = mode == 1;
  // Overlap is offered in both the length and the count modes, the two modes overlap_sections lays
  // out.
  controls.overlap = mode == 0 || mode == 1;
  controls.size = mode == 2;
  controls.amplitude = mode == 3;
  controls.batch = mode == 4;
  return controls;
}

JoinControls JoinControlsFor(int joiMode) {
  // Mode 2 is the lossy item of JoinModeItems: the first member is on for the two lossless modes,
  // and the second only for the lossy one.
  return JoinControls{joiMode != 2, joiMode == 2};
}

OutputControls OutputControlsFor(const CSettings& settings) {
  OutputControls controls;
  // The cutter folder box is live only when outputs do not go beside their source; the joiner
  // folder box is live only when the default name is in use.
  controls.cutterFolder = settings.cutBesideSource == 0;
  controls.cutterPattern = true;
  controls.joinerFolder = settings.joinUseDefaultName != 0;
  return controls;
}

bool CountdownShown(int act) {
  // Items 4 and up of AfterDoneItems run from Log Off to Shutdown.
  return act >= 4;
}

bool ConcurrencyWarningShown(int index, int processorCount) {
  // This follows the same rule as the ConcurrencyItems marks: item i stands for i tasks, so item 0
  // warns only when processorCount is negative.
  return index > 4 || index > processorCount;
}

bool ConfirmMismatchUncheck(IPromptsPort& prompts) {
  return prompts.AskYesNo(kMismatchQuestion, kMismatchCaption, MessageIcon::kWarning);
}

std::string OutputFolderSetting(std::string folder) {
  // An empty folder becomes "/".
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

std::optional<std::string> TypedOutputFolder(const std::string& typed, const std::string& home) {
  const auto first = typed.find_first_not_of(" \t");
  if (first == std::string::npos)
    return std::nullopt;
  std::string text = typed.substr(first, typed.find_last_not_of(" \t") - first + 1);
  // Only "~" and "~/..." expand; "~name" is left as it is and then rejected as not absolute.
  if (text == "~" || text.rfind("~/", 0) == 0)
    text = home + text.substr(1);
  if (text.empty() || text.front() != '/')
    return std::nullopt;
  // lexically_normal folds "." and ".." without touching the disk: "/a/./b/../c" gives "/a/c".
  std::string folder = std::filesystem::path(text).lexically_normal().string();
  return OutputFolderSetting(std::move(folder));
}

std::string FolderPickerStart(const std::string& current) {
  std::error_code ec;
  // The error_code overload does not throw, so a missing or unreadable path just gives an empty
  // start.
  if (!current.empty() && std::filesystem::is_directory(current, ec))
    return current;
  return {};
}

}  // namespace sundrel
