// Before any Qt header: the runner names a parameter `signals`, which Qt defines as a word.
#include "app/shell/job_runner.h"

#include "gui/window/fallback_job_launcher.h"

#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

namespace sundrel::gui {

// Runs the plan in a modal table dialog and polls the runner from a timer. When the dialog closes,
// it keeps cancelling and waiting until the runner reports closed or ended, then runs the
// after-done action.
void CFallbackJobLauncher::Launch(CJobPlan plan) {
  // An empty plan returns at once, with no dialog, no keep-awake request and no hidden window.
  if (plan.empty())
    return;
  QDialog dialog(parent_);
  dialog.setWindowTitle(QStringLiteral("Sundrel"));
  dialog.resize(760, 320);
  auto* layout = new QVBoxLayout(&dialog);
  auto* caption = new QLabel(&dialog);
  auto* table = new QTableWidget(&dialog);
  auto* button = new QPushButton(QStringLiteral("Cancel"), &dialog);
  layout->addWidget(caption);
  layout->addWidget(table);
  layout->addWidget(button, 0, Qt::AlignRight);
  const QStringList headers{"Status", "Source",  "Destination", "Progress",
                            "Speed",  "Elapsed", "ETA"};
  table->setColumnCount(static_cast<int>(headers.size()));
  table->setHorizontalHeaderLabels(headers);
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->horizontalHeader()->setStretchLastSection(true);

  // The job's own settings decide keep-awake, hiding and the action after it.
  const std::shared_ptr<const CSettings> settings =
      plan.settings ? plan.settings : std::make_shared<const CSettings>();
  // Hiding and the after-done steps all need afterDone_; without it the job simply runs in the
  // dialog.
  const bool hide = afterDone_ && settings->hideWindowDuringJob;
  if (afterDone_)
    RequestKeepAwake(*settings, *afterDone_);
  if (hide)
    afterDone_->HideMainWindow();
  CJobRunner runner(std::move(plan), nullptr, nullptr, &prompts_);
  runner.Open();
  table->setRowCount(static_cast<int>(runner.taskCount()));

  const auto refresh = [&] {
    caption->setText(QString::fromStdString(runner.caption()));
    const std::vector<JobRow>& rows = runner.rows();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      // Each of the seven headers is a column index passed to JobRow::Text.
      for (int c = 0; c < headers.size(); ++c) {
        const QString text = QString::fromStdString(rows[r].Text(c));
        QTableWidgetItem* item = table->item(static_cast<int>(r), c);
        // Items are created on the first pass. Later passes set the text only when it changed.
        if (!item)
          table->setItem(static_cast<int>(r), c, new QTableWidgetItem(text));
        else if (item->text() != text)
          item->setText(text);
      }
    }
    // The button reads Close once the job is ending or over, and Cancel before that.
    const bool over = runner.phase() == JobPhase::kEnded || runner.phase() == JobPhase::kClosed ||
                      runner.phase() == JobPhase::kClosing;
    button->setText(over ? QStringLiteral("Close") : QStringLiteral("Cancel"));
    if (runner.Closed())
      dialog.accept();
  };
  // Every 30 ms the timer lets the runner process its events and redraws the table.
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, &dialog, [&] {
    runner.ProcessEvents();
    refresh();
  });
  QObject::connect(button, &QPushButton::clicked, &dialog, [&] {
    runner.Cancel(true);
    runner.ProcessEvents();
    refresh();
    // If the cancel has not yet ended the job, the dialog stays open until a later tick sees
    // Closed.
    if (runner.phase() == JobPhase::kEnded || runner.Closed())
      dialog.accept();
  });
  // The close box asks as the Cancel button does.
  QObject::connect(&dialog, &QDialog::rejected, &dialog, [&] {
    if (!runner.Closed() && runner.phase() != JobPhase::kEnded)
      runner.Cancel(false);
  });
  timer.start(30);
  refresh();
  dialog.exec();
  // The timer is stopped first, so its lambda no longer refreshes the dialog while the loop below
  // waits.
  timer.stop();
  // A job closed early still ends its tasks before the runner goes.
  while (!runner.Closed() && runner.phase() != JobPhase::kEnded) {
    runner.Cancel(false);
    // Cancel(false) is repeated and the runner waited on in 20 ms steps until the tasks finish.
    runner.WaitAndProcess(std::chrono::milliseconds(20));
  }
  if (hide)
    afterDone_->ShowMainWindow();
  // The after-done action gets the runner's cancelled flag, so it can differ after a cancelled
  // job.
  if (afterDone_)
    RunAfterDoneAction(runner.cancelled(), *settings, *afterDone_);
}

}  // namespace sundrel::gui
