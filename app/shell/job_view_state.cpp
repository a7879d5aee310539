/*
 * Holds what the progress window shows and passes each change to the view, if there is one; with
 * no view the values still change and the getters return them. The caption and taskbar setters
 * skip unchanged values, while rows, overall figures and buttons always notify. Callers therefore
 * edit a row through Row, or a button through its accessor, and then call RowChanged or
 * ButtonsChanged.
 */
#include "app/shell/job_view_state.h"

#include <utility>

namespace sundrel {

void CJobViewState::RowChanged(std::size_t row) {
  if (view_)
    view_->OnRowChanged(row);
}

void CJobViewState::SetRowState(std::size_t row, const char* status, RowIcon icon,
                                RowColour colour) {
  // There is no bounds check: `row` must be below the row count given to the constructor.
  JobRow& shown = rows_[row];
  shown.status = status;
  shown.icon = icon;
  shown.barColour = colour;
  RowChanged(row);
}

void CJobViewState::SetCaption(std::string caption) {
  if (caption == caption_)
    return;
  caption_ = std::move(caption);
  if (view_)
    view_->OnCaptionChanged(caption_);
}

void CJobViewState::SetOverall(OverallFigures figures) {
  overall_ = std::move(figures);
  if (view_)
    view_->OnOverallChanged();
}

void CJobViewState::ButtonsChanged() {
  if (view_)
    view_->OnButtonsChanged();
}

void CJobViewState::SetTaskbar(TaskbarState state) {
  if (taskbarState_ == state)
    return;
  taskbarState_ = state;
  if (view_)
    view_->OnTaskbarChanged();
}

void CJobViewState::SetTaskbarValue(int value) {
  if (taskbarValue_ == value)
    return;
  taskbarValue_ = value;
  if (view_)
    view_->OnTaskbarChanged();
}

void CJobViewState::LogLine(const LogLineOutcome& outcome) {
  if (outcome.accepted && view_)
    view_->OnLogLine(outcome);
}

void CJobViewState::ScrollToRow(std::size_t row, bool endOfJob) {
  if (view_)
    view_->OnScrollToRow(row, endOfJob);
}

void CJobViewState::JobEnded() {
  if (view_)
    view_->OnJobEnded();
}

void CJobViewState::Closed(bool cancelled) {
  if (view_)
    view_->OnClosed(cancelled);
}

}  // namespace sundrel
