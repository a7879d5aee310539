// Saves the progress window in the middle of a job and its log window as PNG files, for a
// person to look at: `progress_screenshots [folder]` (default build/screenshots), under
// xvfb-run. The job's bodies stand still at set points, so every picture shows the same.
#include <QApplication>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "gui/progress/log_window.h"
#include "gui/progress/progress_window.h"

using namespace sundrel;
using namespace sundrel::gui;

namespace {

std::atomic<bool> gRelease{false};

// Closing the window at the end cancels the job without a box.
class CYesPrompts : public IPromptsPort {
 public:
  using IPromptsPort::AskYesNo;
  using IPromptsPort::ShowMessage;
  void ShowMessage(const std::string&, const std::string&, MessageIcon) override {}
  bool AskYesNo(const std::string&, const std::string&, MessageIcon) override { return true; }
  std::optional<std::string> AskSaveFile(const SaveFileRequest&) override { return {}; }
};

void Body(CConversionTask& task) {
  static const char* const percents[] = {"100.00%", " 62.40%", " 37.15%", "  8.90%", " 0.00%"};
  static const double shares[] = {1.0, 0.624, 0.3715, 0.089, 0.0};
  const auto row = static_cast<std::size_t>(task.taskIndex);
  task.PostCell(kCellStatus, kStatusJoining);
  task.LogLine(LogLevel::kSuccess, "%s started");
  if (row == 1)
    task.LogLine(LogLevel::kWarning, "%s a frame with a damaged header was skipped");
  // The figures behind the texts, which the overall figures add up.
  const auto processed =
      static_cast<std::int64_t>(static_cast<double>(task.totalSamples) * shares[row % 5]);
  task.AddProcessed(processed, 12.0);
  task.job->events->PostProgress(task.taskIndex,
                                 {.texts = {percents[row % 5], " 3.52x", "00:00:12", "00:00:09"},
                                  .processedSamples = processed,
                                  .processedSeconds = 12.0});
  if (row == 0)
    return;  // done at once
  if (row == 3) {
    task.LogLine(LogLevel::kError, "%s cannot write the output file");
    task.Fail();
    return;
  }
  while (!gRelease.load() && task.IsRunning())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
}

CJobPlan Plan() {
  CJobPlan plan;
  plan.jobMode = JobMode::kJoin;
  CSettings settings;
  settings.concurrency = 3;
  plan.settings = std::make_shared<const CSettings>(settings);
  const char* names[] = {"Live at the Hall", "Side A",    "Side B",
                         "Bonus Tracks",     "Interview", "Encore"};
  for (int i = 0; i < 6; ++i) {
    auto task = std::make_unique<CConversionTask>();
    task->taskIndex = i;
    task->sourcePath = std::string("/home/user/Music/Concert/") + names[i] + " (part 1).mp3";
    task->outputPath = std::string("/home/user/Music/Joined/") + names[i] + ".mp3";
    task->directMode = false;
    task->totalSamples = 44100 * 60;
    task->outputChannels = 2;
    task->outputSampleRate = 44100;
    plan.jobTotalSamples += 44100 * 60;
    plan.tasks.push_back(std::move(task));
  }
  return plan;
}

}  // namespace

int main(int argc, char** argv) {
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : "build/screenshots";
  QDir().mkpath(folder);
  // The windows remember their layout: keep that away from the user's own settings.
  qputenv("XDG_CONFIG_HOME", QDir(folder).absoluteFilePath("config").toLocal8Bit());
  QApplication app(argc, argv);

  JobRunnerOptions options;
  options.startDelayMs = 0;
  options.refreshIntervalMs = 200;
  options.bodies = TaskBodies{&Body, &Body, &Body};
  CYesPrompts prompts;
  CProgressWindow window(Plan(), {&prompts, nullptr, nullptr}, options);
  QObject::connect(&window, &QDialog::finished, &app, &QApplication::quit);
  window.resize(900, 380);
  window.open();
  int status = 0;
  QTimer::singleShot(1500, [&] {
    if (!window.grab().save(folder + "/progress-window.png"))
      status = 1;
    window.logButton()->click();
    window.logWindow()->resize(640, 300);
    window.logWindow()->tree()->expandAll();
    QTimer::singleShot(300, [&] {
      if (!window.logWindow()->grab().save(folder + "/log-window.png"))
        status = 1;
      gRelease = true;
      window.close();
    });
  });
  app.exec();
  std::printf("%s/progress-window.png\n%s/log-window.png\n", qPrintable(folder),
              qPrintable(folder));
  return status;
}
