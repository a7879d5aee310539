// What the progress window shows of a job: the rows, the caption, the overall figures, the
// two buttons and the taskbar indicator. The scheduler changes these values; every change
// goes to the view at once, so a view only ever formats what it is told.
//
// Threads: the runner's consumer thread only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "app/shell/job_figures.h"
#include "app/shell/job_row.h"
#include "app/shell/job_view.h"

namespace sundrel {

// Texts of the two buttons.
inline constexpr const char* kButtonPause = "Pause";
inline constexpr const char* kButtonResume = "Resume";
inline constexpr const char* kButtonOpenDir = "Open Dir";
inline constexpr const char* kButtonCancel = "Cancel";
inline constexpr const char* kButtonFinish = "Finish";

struct JobButton {
  std::string text;
  bool enabled = false;
  bool visible = true;
};

class CJobViewState {
 public:
  CJobViewState(IJobView* view, std::size_t rowCount) : view_(view), rows_(rowCount) {}

  const std::vector<JobRow>& rows() const { return rows_; }
  const std::string& caption() const { return caption_; }
  const OverallFigures& overall() const { return overall_; }
  const JobButton& pauseButton() const { return pauseButton_; }
  const JobButton& cancelButton() const { return cancelButton_; }
  TaskbarState taskbarState() const { return taskbarState_; }
  int taskbarValue() const { return taskbarValue_; }

  // Change a row through Row, then tell the view with RowChanged.
  JobRow& Row(std::size_t row) { return rows_[row]; }
  void RowChanged(std::size_t row);
  // A row's status, icon and bar colour at once.
  void SetRowState(std::size_t row, const char* status, RowIcon icon, RowColour colour);

  void SetCaption(std::string caption);
  void SetOverall(OverallFigures figures);
  // Change the buttons through these, then tell the view with ButtonsChanged.
  JobButton& PauseButton() { return pauseButton_; }
  JobButton& CancelButton() { return cancelButton_; }
  void ButtonsChanged();
  void SetTaskbar(TaskbarState state);
  void SetTaskbarValue(int value);

  // Forwarded as they come.
  void LogLine(const LogLineOutcome& outcome);
  void ScrollToRow(std::size_t row, bool endOfJob);
  void JobEnded();
  void Closed(bool cancelled);

 private:
  IJobView* view_;
  std::vector<JobRow> rows_;
  std::string caption_;
  OverallFigures overall_;
  JobButton pauseButton_{kButtonPause, false, true};
  JobButton cancelButton_{kButtonCancel, true, true};
  TaskbarState taskbarState_ = TaskbarState::kNone;
  int taskbarValue_ = 0;
};

}  // namespace sundrel
