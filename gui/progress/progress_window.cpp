/*
 * Modal dialog that builds the job's UI, owns the CJobRunner and acts as its view: the runner
 * reports through the IJobView callbacks, and the window forwards button clicks to it. Task
 * threads only call the wake, which queues at most one OnWake at a time. Pump limits processing to
 * once per kMinPumpIntervalMs, and ArmTimer keeps one single-shot timer set for the runner's next
 * deadline, capped at a minute. The window closes only when the runner calls OnClosed; until then,
 * closing, Escape and Enter are turned into a cancel request or ignored. Placement and column
 * widths are saved once.
 */
#include "gui/progress/progress_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QMetaObject>
#include <QProgressBar>
#include <QPushButton>
#include <QShowEvent>
#include <QTableView>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/shell/job_row.h"
#include "gui/progress/job_table_model.h"
#include "gui/progress/layout_store.h"
#include "gui/progress/log_window.h"
#include "gui/progress/path_delegate.h"
#include "gui/progress/progress_bar_delegate.h"
#include "gui/progress/state_icons.h"
#include "gui/progress/taskbar_port.h"
#include "gui/prompts/dialog_prompts.h"
#include "gui/screen/screen_fit.h"

namespace sundrel::gui {

namespace {

QLabel* ValueLabel(const char* text) {
  auto* label = new QLabel(QString::fromUtf8(text));
  label->setMinimumWidth(70);
  return label;
}

}  // namespace

CProgressWindow::CProgressWindow(CJobPlan plan, ProgressWindowPorts ports, JobRunnerOptions options,
                                 QWidget* parent)
    : QDialog(parent), ports_(ports) {
  // With no prompts port, the window owns dialog prompts over itself. ownPrompts_ is declared
  // before runner_, so it is destroyed after the runner that uses it.
  if (ports_.prompts == nullptr) {
    ownPrompts_ = std::make_unique<CDialogPrompts>(this);
    ports_.prompts = ownPrompts_.get();
  }
  // With no signals port, the window's own OpenFolder handles "Open Dir".
  IJobSignals* jobSignals = ports_.jobSignals ? ports_.jobSignals : static_cast<IJobSignals*>(this);
  runner_ = std::make_unique<CJobRunner>(std::move(plan), static_cast<IJobView*>(this), jobSignals,
                                         ports_.prompts, std::move(options));
  // BuildUi comes after the runner exists because it reads the runner's job mode, rows and log.
  BuildUi();
  sinceStart_.start();
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, &CProgressWindow::Pump);
  // Any number of wakes between pumps queue a single OnWake; the flag stays set until OnWake
  // clears it.
  runner_->SetWake([this] {
    // Any thread: one queued call at a time; the call takes everything that arrived.
    if (!wakeQueued_.exchange(true))
      QMetaObject::invokeMethod(this, &CProgressWindow::OnWake, Qt::QueuedConnection);
  });
  runner_->Open();
  logWindow_->Reset();
  // Armed last, so the first timeout follows whatever deadline the runner has after Open.
  ArmTimer();
}

CProgressWindow::~CProgressWindow() {
  // SaveLayout does nothing here if OnClosed already saved.
  SaveLayout();
  // Stops and joins whatever still runs before the widgets it reports to go.
  runner_.reset();
}

void CProgressWindow::BuildUi() {
  // The program's icon for cuts, the join picture for joins (the program carries both; the
  // icon theme may have its own).
  QIcon icon = QApplication::windowIcon();
  if (runner_->jobMode() == JobMode::kJoin) {
    const QString joinFile = QStringLiteral(":/icons/sundrel-join.svg");
    icon = QIcon::fromTheme(QStringLiteral("sundrel-join"),
                            QFile::exists(joinFile) ? QIcon(joinFile) : icon);
  }
  setWindowIcon(icon);
  setSizeGripEnabled(true);
  setModal(true);

  auto* overall = new QGroupBox(QStringLiteral("Overall Progress"));
  overallBar_ = new QProgressBar;
  // A 0–100 range, fed by OnOverallChanged with the percent clamped and truncated.
  overallBar_->setRange(0, 100);
  overallBar_->setValue(0);
  overallBar_->setTextVisible(false);
  doneValue_ = ValueLabel("0.00%");
  speedValue_ = ValueLabel("0.00x");
  elapsedValue_ = ValueLabel("00:00:00");
  etaValue_ = ValueLabel("00:00:00");
  auto* figures = new QGridLayout(overall);
  figures->addWidget(overallBar_, 0, 0, 1, 8);
  const std::pair<const char*, QLabel*> values[] = {{"Done:", doneValue_},
                                                    {"Speed:", speedValue_},
                                                    {"Elapsed:", elapsedValue_},
                                                    {"ETA:", etaValue_}};
  int column = 0;
  for (const auto& [name, value] : values) {
    figures->addWidget(new QLabel(QString::fromUtf8(name)), 1, column++, Qt::AlignRight);
    figures->addWidget(value, 1, column++);
  }

  model_ = new CJobTableModel(this);
  model_->SetRows(&runner_->rows());
  table_ = new QTableView;
  table_->setModel(model_);
  table_->setItemDelegateForColumn(kColumnProgress, new CProgressBarDelegate(table_));
  table_->setSelectionBehavior(QAbstractItemView::SelectRows);
  table_->setSelectionMode(QAbstractItemView::SingleSelection);
  table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table_->setShowGrid(false);
  table_->setWordWrap(false);
  table_->setItemDelegateForColumn(kColumnSource, new CPathDelegate(table_));
  table_->setItemDelegateForColumn(kColumnDestination, new CPathDelegate(table_));
  table_->verticalHeader()->hide();
  table_->verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  table_->horizontalHeader()->setSectionsMovable(true);
  table_->horizontalHeader()->setHighlightSections(false);
  const QList<int> widths = LoadColumnWidths();
  for (int c = 0; c < kJobColumnCount; ++c) {
    const int remembered = c < widths.size() ? widths[c] : 0;
    // The flag survives only if no column has a remembered width above zero. Example: an empty
    // list gives every column its default width and keeps the flag set.
    fillSpareWidth_ = fillSpareWidth_ && remembered <= 0;
    table_->setColumnWidth(c, remembered > 0 ? remembered : JobColumnAt(c).defaultWidth);
  }

  logButton_ = new QPushButton(QStringLiteral("Log"));
  pauseButton_ = new QPushButton(QString::fromUtf8(kButtonPause));
  cancelButton_ = new QPushButton(QString::fromUtf8(kButtonCancel));
  for (QPushButton* button : {logButton_, pauseButton_, cancelButton_}) {
    // No button becomes the default, so Enter presses none of them; keyPressEvent also swallows
    // Enter.
    button->setAutoDefault(false);
    button->setDefault(false);
  }
  connect(logButton_, &QPushButton::clicked, this, &CProgressWindow::OnLogClicked);
  connect(pauseButton_, &QPushButton::clicked, this, &CProgressWindow::OnPauseClicked);
  connect(cancelButton_, &QPushButton::clicked, this, &CProgressWindow::OnCancelClicked);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(logButton_);
  buttons->addStretch(1);
  buttons->addWidget(pauseButton_);
  buttons->addWidget(cancelButton_);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(overall);
  layout->addWidget(table_, 1);
  layout->addLayout(buttons);

  logWindow_ = new CLogWindow(runner_->log(), this);
  resize(780, 420);
  // Restored after the default resize, so a remembered geometry overrides 780x420 and the default
  // stays when nothing is remembered.
  RestorePlacement(*this, kProgressPlacementEntry);
  KeepOnScreen(*this);
}

// ---- the pump ----

void CProgressWindow::OnWake() {
  // The flag is cleared before pumping, so a wake that arrives during the pump queues a fresh call
  // instead of being lost.
  wakeQueued_.store(false);
  Pump();
}

void CProgressWindow::Pump() {
  if (runner_->Closed())
    return;
  const qint64 now = sinceStart_.elapsed();
  // Throttling example: last pump at 1000 ms and now 1030 ms gives rest = 70. The timer is
  // restarted only if it is idle or would fire later than 70 ms, and its timeout calls Pump again.
  if (lastPumpMs_ >= 0 && now - lastPumpMs_ < kMinPumpIntervalMs) {
    const int rest = static_cast<int>(kMinPumpIntervalMs - (now - lastPumpMs_));
    if (!timer_.isActive() || timer_.remainingTime() > rest)
      timer_.start(rest);
    return;
  }
  lastPumpMs_ = now;
  // ProcessEvents drives the IJobView callbacks below. ArmTimer then sets the timer for the next
  // deadline, or stops it once the runner has closed.
  runner_->ProcessEvents();
  ArmTimer();
}

void CProgressWindow::ArmTimer() {
  if (runner_->Closed()) {
    timer_.stop();
    return;
  }
  const auto due = runner_->TimeToNextDeadline();
  if (!due) {
    timer_.stop();
    return;
  }
  // Waits longer than 60000 ms are split: the timeout pumps and re-arms for the rest.
  timer_.start(static_cast<int>(std::min<std::int64_t>(due->count(), 60000)));
}

// ---- buttons and keys ----

void CProgressWindow::OnPauseClicked() {
  runner_->TogglePause();
  ArmTimer();
}

void CProgressWindow::OnCancelClicked() {
  // The question's box runs the event loop: the pump goes on meanwhile, and the runner
  // looks at its phase again once the answer comes.
  runner_->Cancel(true);
  // Re-armed because the cancel request can change the runner's next deadline.
  ArmTimer();
}

void CProgressWindow::CancelWithoutAsking() {
  runner_->Cancel(false);
  ArmTimer();
}

void CProgressWindow::OnLogClicked() {
  // The log model's flag changes first; the window then follows it.
  runner_->ToggleLog();
  logWindow_->SyncVisible();
}

void CProgressWindow::keyPressEvent(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
      event->accept();  // a stray key must not cancel or finish a job
      return;
    default:
      QDialog::keyPressEvent(event);
  }
}

void CProgressWindow::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // Only the first show fills the width; clearing the flag keeps the user's later widths on every
  // later show.
  if (fillSpareWidth_)
    GiveSpareWidthToPaths();
  fillSpareWidth_ = false;
}

void CProgressWindow::GiveSpareWidthToPaths() {
  int used = 0;
  for (int c = 0; c < kJobColumnCount; ++c)
    used += table_->columnWidth(c);
  // Example: viewport 760 and columns totalling 700 gives spare 60, so source and destination get
  // +30 each. With 61, source gets 30 and destination 31.
  const int spare = table_->viewport()->width() - used;
  if (spare <= 0)
    return;
  table_->setColumnWidth(kColumnSource, table_->columnWidth(kColumnSource) + spare / 2);
  table_->setColumnWidth(kColumnDestination,
                         table_->columnWidth(kColumnDestination) + spare - spare / 2);
}

void CProgressWindow::closeEvent(QCloseEvent* event) {
  // While the job runs, the close box becomes a cancel request (with its question) and the window
  // stays open.
  if (runner_->Closed()) {
    event->accept();
    return;
  }
  event->ignore();
  OnCancelClicked();
}

void CProgressWindow::reject() {
  // Only the runner closes the window (OnClosed).
  if (runner_->Closed())
    QDialog::reject();
}

// ---- IJobView ----

void CProgressWindow::OnRowChanged(std::size_t row) {
  model_->RowChanged(row);
}

void CProgressWindow::OnCaptionChanged(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

void CProgressWindow::OnOverallChanged() {
  const OverallFigures& figures = runner_->overall();
  // Example: a percent of 99.9 shows as 99, and values outside 0–100 pin to the ends.
  overallBar_->setValue(static_cast<int>(std::clamp(figures.percent, 0.0, 100.0)));
  doneValue_->setText(QString::fromStdString(figures.done));
  speedValue_->setText(QString::fromStdString(figures.speed).trimmed());
  elapsedValue_->setText(QString::fromStdString(figures.elapsed));
  etaValue_->setText(QString::fromStdString(figures.eta));
}

void CProgressWindow::OnButtonsChanged() {
  const JobButton& pause = runner_->pauseButton();
  pauseButton_->setText(QString::fromStdString(pause.text));
  pauseButton_->setEnabled(pause.enabled);
  pauseButton_->setVisible(pause.visible);
  const JobButton& cancel = runner_->cancelButton();
  cancelButton_->setText(QString::fromStdString(cancel.text));
  cancelButton_->setEnabled(cancel.enabled);
  cancelButton_->setVisible(cancel.visible);
}

void CProgressWindow::OnTaskbarChanged() {
  // Without a taskbar port, taskbar changes are dropped.
  if (ports_.taskbar)
    ports_.taskbar->SetTaskbarProgress(runner_->taskbarState(), runner_->taskbarValue());
}

void CProgressWindow::OnLogLine(const LogLineOutcome& outcome) {
  logWindow_->OnLogLine(outcome);
}

void CProgressWindow::OnScrollToRow(std::size_t row, bool endOfJob) {
  const int rows = model_->rowCount();
  // An empty table has no row to scroll to.
  if (rows == 0)
    return;
  int target = static_cast<int>(row);
  if (!endOfJob) {
    const int rowHeight = std::max(1, table_->verticalHeader()->defaultSectionSize());
    const int page = std::max(1, table_->viewport()->height() / rowHeight);
    // During the job the view aims two thirds of a page past the row, so upcoming rows stay
    // visible. Example: viewport 300 and row height 20 give a page of 15, so row 4 aims at 14,
    // which is then clamped to the last row.
    target += page * 2 / 3;
  }
  target = std::min(target, rows - 1);
  table_->scrollTo(model_->index(target, 0));
}

void CProgressWindow::OnClosed(bool cancelled) {
  // Stored before done(), so cancelled() is valid once exec returns in the launcher.
  cancelled_ = cancelled;
  timer_.stop();
  // Saved before the log window hides: SaveLayout saves the log's placement only while that window
  // is visible.
  SaveLayout();
  logWindow_->hide();
  QDialog::done(cancelled ? QDialog::Rejected : QDialog::Accepted);
}

void CProgressWindow::OpenFolder(const std::string& folder) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(folder)));
}

void CProgressWindow::SaveLayout() {
  // Called from both OnClosed and the destructor; the flag makes the save happen once.
  if (layoutSaved_)
    return;
  layoutSaved_ = true;
  SavePlacement(*this, kProgressPlacementEntry);
  QList<int> widths;
  for (int c = 0; c < kJobColumnCount; ++c)
    widths.push_back(table_->columnWidth(c));
  SaveColumnWidths(widths);
  if (logWindow_->isVisible())
    SavePlacement(*logWindow_, kLogPlacementEntry);
}

}  // namespace sundrel::gui
