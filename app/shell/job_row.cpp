/*
 * Maps a progress-list column number to one of a JobRow's text fields, for reading and for
 * setting, and holds the fixed column table; setting the progress text also turns its leading
 * number into a bar position.
 */
#include "app/shell/job_row.h"

#include <array>
#include <charconv>
#include <cmath>
#include <system_error>
#include <utility>

namespace sundrel {

namespace {

// Header, alignment and default width per column, in JobColumn order, so a JobColumn value indexes
// it directly.
constexpr std::array<JobColumnInfo, kJobColumnCount> kColumns = {{
    {"Status", JobColumnInfo::kLeft, 86},
    {"Source", JobColumnInfo::kLeft, 60},
    {"Destination", JobColumnInfo::kLeft, 77},
    {"Progress", JobColumnInfo::kCentre, 300},
    {"Speed", JobColumnInfo::kRight, 77},
    {"Elapsed", JobColumnInfo::kRight, 60},
    {"ETA", JobColumnInfo::kRight, 60},
}};

}  // namespace

const JobColumnInfo& JobColumnAt(int column) {
  // at() throws std::out_of_range outside 0 to 6, where Text and SetText give "" or false instead.
  return kColumns.at(static_cast<std::size_t>(column));
}

const std::string& JobRow::Text(int column) const {
  static const std::string kNone;
  switch (column) {
    case kColumnStatus:
      return status;
    case kColumnSource:
      return source;
    case kColumnDestination:
      return destination;
    case kColumnProgress:
      return progress;
    case kColumnSpeed:
      return speed;
    case kColumnElapsed:
      return elapsed;
    case kColumnEta:
      return eta;
    default:
      return kNone;
  }
}

bool JobRow::SetText(int column, std::string text) {
  switch (column) {
    case kColumnStatus:
      status = std::move(text);
      return true;
    case kColumnSource:
      source = std::move(text);
      return true;
    case kColumnDestination:
      destination = std::move(text);
      return true;
    case kColumnProgress:
      // The position is read before the text is moved into the field.
      barPosition = ProgressBarPosition(text);
      progress = std::move(text);
      return true;
    case kColumnSpeed:
      speed = std::move(text);
      return true;
    case kColumnElapsed:
      elapsed = std::move(text);
      return true;
    case kColumnEta:
      eta = std::move(text);
      return true;
    default:
      return false;
  }
}

int ProgressBarPosition(std::string_view progressText) {
  // "%5.2f" pads with blanks in front.
  std::size_t first = 0;
  // std::from_chars takes no leading whitespace, so blanks and tabs are skipped first.
  while (first < progressText.size() && (progressText[first] == ' ' || progressText[first] == '\t'))
    ++first;
  const char* begin = progressText.data() + first;
  double value = 0;
  const auto [end, error] =
      std::from_chars(begin, progressText.data() + progressText.size(), value);
  if (error != std::errc() || end == begin || !std::isfinite(value))
    return 0;
  // " 45.67%": parsing stops at '%', giving 4567; "150.00%" gives 15000, clipped to 10000.
  const double position = std::round(value * 100.0);
  if (position <= 0)
    return 0;
  if (position >= kRowBarMax)
    return kRowBarMax;
  return static_cast<int>(position);
}

std::string InitialCutDestination(const std::string& outputPath) {
  // "a/b.mp3" gives "a/b  Section 1.mp3"; a path of four characters or fewer leaves only "
  // Section 1.mp3".
  const std::string stem =
      outputPath.size() > 4 ? outputPath.substr(0, outputPath.size() - 4) : std::string();
  return stem + "  Section 1.mp3";
}

}  // namespace sundrel
