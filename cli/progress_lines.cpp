#include "cli/progress_lines.h"

#include <algorithm>

namespace sundrel::cli {

namespace {

constexpr std::size_t kBarCells = 20;

std::string Trimmed(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos)
    return "";
  const std::size_t last = text.find_last_not_of(' ');
  return std::string(text.substr(first, last - first + 1));
}

std::string FileName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

std::string FitToWidth(std::string_view text, std::size_t columns) {
  std::size_t used = 0;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t length = 1;
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0xF0)
      length = 4;
    else if (lead >= 0xE0)
      length = 3;
    else if (lead >= 0xC0)
      length = 2;
    if (used == columns)
      break;
    ++used;
    i = std::min(text.size(), i + length);
  }
  return std::string(text.substr(0, i));
}

std::string ProgressBar(int position, std::size_t width) {
  const int clamped = std::clamp(position, 0, kRowBarMax);
  const std::size_t filled = static_cast<std::size_t>(clamped) * width / kRowBarMax;
  return "[" + std::string(filled, '#') + std::string(width - filled, '-') + "]";
}

std::string TaskLine(const JobRow& row, std::size_t columns) {
  std::string line = "  " + Trimmed(row.status);
  line.resize(std::max<std::size_t>(line.size(), 12), ' ');
  line += ProgressBar(row.barPosition, kBarCells);
  line += " " + (row.progress.empty() ? std::string("  0.00%") : row.progress);
  if (!row.speed.empty())
    line += "  " + Trimmed(row.speed);
  line += "  " + row.elapsed;
  if (!row.eta.empty())
    line += "  ETA " + row.eta;
  line += "  " + FileName(row.destination);
  return FitToWidth(line, columns);
}

std::string OverallLine(const OverallFigures& overall, const std::string& caption,
                        std::size_t columns) {
  std::string line = "Done: " + Trimmed(overall.done) + "  Speed: " + Trimmed(overall.speed) +
                     "  Elapsed: " + overall.elapsed + "  ETA: " + overall.eta;
  const std::string counters = Trimmed(caption);
  if (!counters.empty())
    line += "  " + counters;
  return FitToWidth(line, columns);
}

bool RowIsActive(const JobRow& row) {
  return row.icon == RowIcon::kRunning || row.icon == RowIcon::kPaused;
}

}  // namespace sundrel::cli
