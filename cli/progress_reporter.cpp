#include "cli/progress_reporter.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/json_writer.h"
#include "cli/progress_lines.h"
#include "engine/tasks/task_events.h"

namespace sundrel::cli {

namespace {

constexpr std::chrono::milliseconds kRedrawInterval(100);  // at most 10 redraws a second

const char* LevelName(LogLevel level) {
  switch (level) {
    case LogLevel::kSuccess:
      return "info";
    case LogLevel::kWarning:
      return "warning";
    default:
      return "error";
  }
}

// The display texts of a row or the overall line as values for --json: "  Done" is a
// state, " 45.67%" a number, "00:01:05" 65 seconds.
const char* StateName(RowIcon icon) {
  switch (icon) {
    case RowIcon::kQueued:
      return "queued";
    case RowIcon::kRunning:
      return "running";
    case RowIcon::kDone:
      return "done";
    case RowIcon::kError:
      return "failed";
    case RowIcon::kPaused:
      return "paused";
  }
  return "queued";
}

double LeadingNumber(const std::string& text) {
  const char* start = text.c_str();
  while (*start == ' ')
    ++start;
  char* end = nullptr;
  const double value = std::strtod(start, &end);
  return end == start ? 0.0 : value;
}

std::int64_t ClockSeconds(const std::string& text) {
  std::int64_t seconds = 0;
  std::int64_t field = 0;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      field = field * 10 + (c - '0');
    } else if (c == ':') {
      seconds = (seconds + field) * 60;
      field = 0;
    }
  }
  return seconds + field;
}

}  // namespace

CProgressReporter::CProgressReporter(std::ostream& out, std::ostream& err, ReporterOptions options)
    : out_(out), err_(err), options_(options) {}

void CProgressReporter::EmitJson(const std::string& object) {
  if (options_.json)
    out_ << object << '\n' << std::flush;
}

void CProgressReporter::Changed() {
  if (!Drawing())
    return;
  dirty_ = true;
  Tick();
}

void CProgressReporter::Tick() {
  if (!Drawing() || !dirty_)
    return;
  if (std::chrono::steady_clock::now() - lastDraw_ < kRedrawInterval)
    return;
  Draw();
}

std::optional<std::chrono::milliseconds> CProgressReporter::TimeToRedraw() const {
  if (!Drawing() || !dirty_)
    return std::nullopt;
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - lastDraw_);
  return since >= kRedrawInterval ? std::chrono::milliseconds(0) : kRedrawInterval - since;
}

void CProgressReporter::Draw() {
  if (runner_ == nullptr)
    return;
  std::vector<std::string> lines;
  for (const JobRow& row : runner_->rows()) {
    if (RowIsActive(row))
      lines.push_back(TaskLine(row, options_.columns - 1));
  }
  lines.push_back(OverallLine(runner_->overall(), runner_->caption(), options_.columns - 1));
  std::string text;
  if (linesDrawn_ > 0)
    text += "\x1b[" + std::to_string(linesDrawn_) + "F";  // back to the display's first line
  for (const std::string& line : lines)
    text += "\x1b[2K" + line + "\n";
  text += "\x1b[J";  // whatever a longer display left below
  err_ << text << std::flush;
  linesDrawn_ = lines.size();
  dirty_ = false;
  lastDraw_ = std::chrono::steady_clock::now();
}

void CProgressReporter::ClearDisplay() {
  if (linesDrawn_ == 0)
    return;
  err_ << "\x1b[" << linesDrawn_ << "F\x1b[J" << std::flush;
  linesDrawn_ = 0;
  dirty_ = true;
}

void CProgressReporter::Finish() {
  ClearDisplay();
  dirty_ = false;
}

void CProgressReporter::Note(const std::string& text) {
  ClearDisplay();
  err_ << "sundrel-cli: " << text << '\n' << std::flush;
  Changed();
}

void CProgressReporter::OnRowChanged(std::size_t row) {
  if (options_.json && runner_ != nullptr && row < runner_->rows().size()) {
    const JobRow& r = runner_->rows()[row];
    EmitJson(CJsonObject()
                 .Add("event", "row")
                 .Add("task", static_cast<std::uint64_t>(row + 1))
                 .Add("state", StateName(r.icon))
                 .Add("source", r.source)
                 .Add("destination", r.destination)
                 .Add("progress", LeadingNumber(r.progress))
                 .Add("speed", LeadingNumber(r.speed))
                 .Add("elapsed", ClockSeconds(r.elapsed))
                 .Add("eta", ClockSeconds(r.eta))
                 .Text());
  }
  Changed();
}

void CProgressReporter::OnCaptionChanged(const std::string& caption) {
  EmitJson(CJsonObject().Add("event", "caption").Add("text", caption).Text());
  Changed();
}

void CProgressReporter::OnOverallChanged() {
  if (options_.json && runner_ != nullptr) {
    const OverallFigures& overall = runner_->overall();
    EmitJson(CJsonObject()
                 .Add("event", "overall")
                 .Add("percent", overall.percent)
                 .Add("speed", LeadingNumber(overall.speed))
                 .Add("elapsed", ClockSeconds(overall.elapsed))
                 .Add("eta", ClockSeconds(overall.eta))
                 .Text());
  }
  Changed();
}

void CProgressReporter::OnLogLine(const LogLineOutcome& outcome) {
  if (!outcome.accepted || runner_ == nullptr)
    return;
  const auto& roots = runner_->log().roots();
  if (outcome.row >= roots.size() || outcome.lineIndex >= roots[outcome.row].lines.size())
    return;
  const LogLineItem& line = roots[outcome.row].lines[outcome.lineIndex];
  EmitJson(CJsonObject()
               .Add("event", "log")
               .Add("task", static_cast<std::uint64_t>(outcome.row + 1))
               .Add("level", static_cast<int>(line.level))
               .Add("severity", LevelName(line.level))
               .Add("text", line.text)
               .Text());
  if (options_.quiet && line.level == LogLevel::kSuccess)
    return;
  // The display goes and comes back below the line, within the redraw limit like any change.
  ClearDisplay();
  err_ << roots[outcome.row].title << ": " << line.text;
  // A task's closing OK line names what it wrote, as finally named (after any renaming).
  const auto& rows = runner_->rows();
  if (line.level == LogLevel::kSuccess && outcome.row < rows.size() &&
      !rows[outcome.row].destination.empty() && line.text.find("status: OK") != std::string::npos)
    err_ << " -> " << rows[outcome.row].destination;
  err_ << '\n' << std::flush;
  Changed();
}

void CProgressReporter::OnJobEnded() {
  Changed();
}

}  // namespace sundrel::cli
