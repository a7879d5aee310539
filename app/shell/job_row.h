// One row of the progress list: a task's status, source, destination, progress, speed and
// times, the state icon and the colour and position of its bar. Plain values; the job runner
// changes them on the consumer thread and a view draws them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace sundrel {

// State icons of the progress list, indexed as the list's image list.
enum class RowIcon : int { kQueued = 0, kRunning = 1, kDone = 2, kError = 3, kPaused = 4 };

struct RowColour {
  std::uint8_t r = 0, g = 0, b = 0;
  friend bool operator==(const RowColour&, const RowColour&) = default;
};

inline constexpr RowColour kBarRunningColour{106, 106, 255};  // queued, running, resumed
inline constexpr RowColour kBarPausedColour{255, 201, 16};
inline constexpr RowColour kBarDoneColour{0, 166, 0};
inline constexpr RowColour kBarErrorColour{240, 60, 60};
// Odd rows (counting from 0) are drawn on this, the others on white.
inline constexpr RowColour kOddRowBackground{243, 245, 252};

// Status texts of the runner's own (tasks write "  Cutting", "  Joining", "  Scanning").
inline constexpr const char* kStatusQueued = "  Queued";
inline constexpr const char* kStatusPaused = "  Paused";
inline constexpr const char* kStatusDone = "  Done";
inline constexpr const char* kStatusError = "  Error";

inline constexpr const char* kZeroClock = "00:00:00";

// Columns of the progress list.
enum JobColumn : int {
  kColumnStatus = 0,
  kColumnSource = 1,
  kColumnDestination = 2,
  kColumnProgress = 3,
  kColumnSpeed = 4,
  kColumnElapsed = 5,
  kColumnEta = 6,
};
inline constexpr int kJobColumnCount = 7;

struct JobColumnInfo {
  const char* header;
  enum Align { kLeft, kCentre, kRight } align;
  int defaultWidth;
};
// "Status", "Source", "Destination", "Progress", "Speed", "Elapsed", "ETA".
const JobColumnInfo& JobColumnAt(int column);

// Range of a row's bar.
inline constexpr int kRowBarMax = 10000;

struct JobRow {
  std::string status = kStatusQueued;
  std::string source;
  std::string destination;
  std::string progress;  // "%5.2f%%" from the task
  std::string speed;
  std::string elapsed = kZeroClock;
  std::string eta;
  RowIcon icon = RowIcon::kQueued;
  RowColour barColour = kBarRunningColour;
  int barPosition = 0;  // 0 to kRowBarMax

  // The text of `column` (0 to 6); "" for any other.
  const std::string& Text(int column) const;
  // Sets column 0 to 6 (the progress column also moves the bar); false for any other.
  bool SetText(int column, std::string text);
};

// The bar position for a "Progress" text: the number it begins with, times 100, rounded,
// kept within 0 and kRowBarMax ("45.67%" gives 4567; a text without a number gives 0).
int ProgressBarPosition(std::string_view progressText);

// What a cut job's row shows as its destination before the task names its first piece: the
// output path without its last four characters, put into "%s  Section 1.%s" with "mp3".
std::string InitialCutDestination(const std::string& outputPath);

}  // namespace sundrel
