// The modal window that runs one job: the task list, the overall figures, the "Log",
// "Pause"/"Open Dir" and "Cancel"/"Finish" buttons, the caption with the counters. The job
// runner decides everything; the window shows what it is told and forwards the buttons.
//
// Threads: the GUI thread. Task threads only wake the window: the wake queues one call on
// the GUI thread, which handles what has arrived - at most every 100 ms, so a flood of
// progress reports costs a few repaints a second - and arms one single-shot timer for the
// runner's next deadline.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QTimer>
#include <atomic>
#include <memory>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"
#include "app/shell/job_runner.h"
#include "app/shell/job_view.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTableView;

namespace sundrel::gui {

class CJobTableModel;
class CLogWindow;
class ITaskbarProgress;

struct ProgressWindowPorts {
  IPromptsPort* prompts = nullptr;    // null: message boxes over the window
  IJobSignals* jobSignals = nullptr;  // null: "Open Dir" opens the folder on the desktop
  ITaskbarProgress* taskbar = nullptr;
};

class CProgressWindow : public QDialog, private IJobView, private IJobSignals {
  Q_OBJECT

 public:
  static constexpr int kMinPumpIntervalMs = 100;

  CProgressWindow(CJobPlan plan, ProgressWindowPorts ports, JobRunnerOptions options,
                  QWidget* parent = nullptr);
  ~CProgressWindow() override;

  // Whether the user closed the job (Cancel, or Finish after the end): the after-done
  // action runs only when it is clear. Valid once the window has closed.
  bool cancelled() const { return cancelled_; }
  bool jobClosed() const { return runner_->Closed(); }

  const CJobRunner& runner() const { return *runner_; }
  QTableView* table() const { return table_; }
  CJobTableModel* tableModel() const { return model_; }
  CLogWindow* logWindow() const { return logWindow_; }
  QPushButton* logButton() const { return logButton_; }
  QPushButton* pauseButton() const { return pauseButton_; }
  QPushButton* cancelButton() const { return cancelButton_; }
  QProgressBar* overallBar() const { return overallBar_; }
  QLabel* doneValue() const { return doneValue_; }

 public slots:
  // The session ends: the job is cancelled without the question; the window closes once its
  // tasks have ended.
  void CancelWithoutAsking();
  // Handles what has arrived and what is due (also what the wake and the timer call).
  void Pump();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void reject() override;

 private:
  void BuildUi();
  void OnWake();
  void ArmTimer();
  void OnPauseClicked();
  void OnCancelClicked();
  void OnLogClicked();
  void SaveLayout();
  // Without remembered widths, the room the default widths leave on the right goes to the
  // source and destination columns, whose paths are what gets cut off.
  void GiveSpareWidthToPaths();

  // ---- IJobView ----
  void OnRowChanged(std::size_t row) override;
  void OnCaptionChanged(const std::string& caption) override;
  void OnOverallChanged() override;
  void OnButtonsChanged() override;
  void OnTaskbarChanged() override;
  void OnLogLine(const LogLineOutcome& outcome) override;
  void OnScrollToRow(std::size_t row, bool endOfJob) override;
  void OnClosed(bool cancelled) override;
  // ---- IJobSignals ----
  void OpenFolder(const std::string& folder) override;

  std::unique_ptr<IPromptsPort> ownPrompts_;
  ProgressWindowPorts ports_;
  CJobTableModel* model_ = nullptr;
  QTableView* table_ = nullptr;
  CLogWindow* logWindow_ = nullptr;
  QProgressBar* overallBar_ = nullptr;
  QLabel* doneValue_ = nullptr;
  QLabel* speedValue_ = nullptr;
  QLabel* elapsedValue_ = nullptr;
  QLabel* etaValue_ = nullptr;
  QPushButton* logButton_ = nullptr;
  QPushButton* pauseButton_ = nullptr;
  QPushButton* cancelButton_ = nullptr;
  QTimer timer_;
  QElapsedTimer sinceStart_;
  qint64 lastPumpMs_ = -1;
  std::atomic<bool> wakeQueued_{false};
  bool cancelled_ = false;
  bool layoutSaved_ = false;
  // No widths were remembered: the first show gives the spare width to the paths.
  bool fillSpareWidth_ = true;
  std::unique_ptr<CJobRunner> runner_;  // last: destroyed first, joining the task threads
};

}  // namespace sundrel::gui
