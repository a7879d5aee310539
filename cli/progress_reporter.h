// What the command line shows of a running job. On a terminal (stderr) a block of lines -
// one per running task and the overall line - is redrawn in place at most ten times a
// second, with the task log lines printed above it. Without a terminal, or with --quiet,
// nothing is redrawn: only log lines (with --quiet only warnings and errors). With --json
// every row change, log line, caption and overall change is also one JSON object on stdout.
//
// Threads: the job runner's consumer thread only (the command line's main thread).
#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>

#include "app/shell/job_runner.h"
#include "app/shell/job_view.h"

namespace sundrel::cli {

struct ReporterOptions {
  bool terminal = false;  // stderr is a terminal: draw the live display
  bool quiet = false;
  bool json = false;
  std::size_t columns = 80;  // the terminal's width
};

class CProgressReporter : public IJobView {
 public:
  CProgressReporter(std::ostream& out, std::ostream& err, ReporterOptions options);

  // The runner whose rows, log and figures the reporter reads; null once it is gone.
  void Attach(const CJobRunner* runner) { runner_ = runner; }

  // Draws a display that changed since the last redraw, when a redraw is due. Called
  // between rounds of the job's loop.
  void Tick();
  // How long until a changed display is due to be redrawn (0: now); null when nothing is
  // waiting to be drawn. The job's loop wakes for it.
  std::optional<std::chrono::milliseconds> TimeToRedraw() const;
  // Removes the live display (before the closing lines).
  void Finish();
  // A line of the program's own on stderr, above the display ("Interrupted ...").
  void Note(const std::string& text);

  // ---- IJobView ----
  void OnRowChanged(std::size_t row) override;
  void OnCaptionChanged(const std::string& caption) override;
  void OnOverallChanged() override;
  void OnLogLine(const LogLineOutcome& outcome) override;
  void OnJobEnded() override;

 private:
  bool Drawing() const { return options_.terminal && !options_.quiet; }
  void Changed();
  void Draw();
  void ClearDisplay();
  void EmitJson(const std::string& object);

  std::ostream& out_;
  std::ostream& err_;
  ReporterOptions options_;
  const CJobRunner* runner_ = nullptr;
  std::size_t linesDrawn_ = 0;
  bool dirty_ = false;
  std::chrono::steady_clock::time_point lastDraw_{};
};

}  // namespace sundrel::cli
