// sundrel: the desktop program. `sundrel [PATH...]` opens the main window and loads the
// files, folders and cue sheets given; when a window is already open, the paths go to it.
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QIcon>
#include <QSessionManager>
#include <QSettings>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "app/jobs/settings_paths.h"
#include "app/section/audio_devices.h"
#include "app/shell/job_journal.h"
#include "gui/desktop/desktop_after_done.h"
#include "gui/desktop/taskbar_progress.h"
#include "gui/desktop/termination_signals.h"
#include "gui/main/screenshot.h"
#include "gui/panels/settings_panels.h"
#include "gui/progress/progress_launcher.h"
#include "gui/progress/taskbar_port.h"
#include "gui/section/section_editor_port.h"
#include "gui/window/main_window.h"
#include "gui/window/single_instance.h"
#include "sundrel_version.h"

namespace {

constexpr const char* kUsage =
    "Usage: sundrel [OPTION]... [PATH]...\n"
    "Cut and join MPEG audio files (.mp3, .mp2, .mp1) without loss.\n"
    "\n"
    "Opens the main window and loads each PATH (audio files, folders with their subfolders,\n"
    "cue sheets) into the file list. When Sundrel already runs, the PATHs are added to its\n"
    "window instead.\n"
    "\n"
    "  -h, --help     show this help and exit\n"
    "  -v, --version  show the version and exit\n"
    "\n"
    "For scripts and batches without a window, see sundrel-cli --help.\n";

// The progress window speaks in percent, the launcher entry in fractions.
class CTaskbarBridge : public sundrel::gui::ITaskbarProgress {
 public:
  void SetTaskbarProgress(sundrel::TaskbarState state, int percent) override {
    entry_.SetTaskbar(state, percent / 100.0);
  }

 private:
  sundrel::desktop::CLauncherEntryProgress entry_;
};

}  // namespace

int main(int argc, char* argv[]) {
  // Answered before Qt is started, so that they work without a display.
  QStringList paths;
  bool onlyPaths = false;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!onlyPaths && std::strcmp(arg, "--") == 0) {
      onlyPaths = true;
    } else if (!onlyPaths && (std::strcmp(arg, "--version") == 0 || std::strcmp(arg, "-v") == 0)) {
      std::printf("sundrel %s\n", kSundrelVersion);
      return 0;
    } else if (!onlyPaths && (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0)) {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (!onlyPaths && arg[0] == '-' && arg[1] != '\0') {
      std::fprintf(stderr, "sundrel: unknown option %s\nTry 'sundrel --help'.\n", arg);
      return 2;
    } else {
      paths.push_back(QString::fromLocal8Bit(arg));
    }
  }

  QApplication app(argc, argv);
  // Set up at once: a SIGTERM from here on ends the program through its closing sequence.
  sundrel::desktop::CTerminationSignals terminationSignals;
  QApplication::setApplicationName(QStringLiteral("Sundrel"));
  QApplication::setApplicationVersion(QString::fromUtf8(kSundrelVersion));
  // The desktop matches the window to sundrel.desktop (name and icon in the task switcher).
  QGuiApplication::setDesktopFileName(QStringLiteral("sundrel"));
  // Without a desktop session Qt picks no theme; Adwaita then gives the toolbar its icons.
  if (QIcon::fallbackThemeName().isEmpty() || QIcon::fallbackThemeName() == "hicolor")
    QIcon::setFallbackThemeName(QStringLiteral("Adwaita"));
  QApplication::setWindowIcon(
      QIcon::fromTheme(QStringLiteral("sundrel"), QIcon(QStringLiteral(":/icons/sundrel.svg"))));
  for (QString& path : paths)
    path = QDir::cleanPath(QFileInfo(path).absoluteFilePath());

  const QString screenshots = qEnvironmentVariable("SUNDREL_SCREENSHOT_DIR");
  sundrel::gui::CSingleInstance instance;
  // Pictures are taken in a window of their own, beside any the user has open.
  if (screenshots.isEmpty() && !instance.Claim(paths))
    return 0;

  const std::filesystem::path settingsFolder = sundrel::SettingsFolder();
  // Outlives the window and its panels, which keep the pattern editor's placement in it.
  QSettings layout(
      QString::fromStdString((settingsFolder / sundrel::gui::kLayoutFileName).string()),
      QSettings::IniFormat);
  sundrel::gui::CMainWindow window(settingsFolder);
  auto* panels = new sundrel::gui::SettingsPanels(
      {window.store(), window.settings(), window.patterns(), window.prompts(),
       [&window] { return window.list().Entries(); }, 0, &layout});
  QObject::connect(panels, &sundrel::gui::SettingsPanels::settingChanged, &window,
                   &sundrel::gui::CMainWindow::ApplySettingChanged);
  QObject::connect(panels, &sundrel::gui::SettingsPanels::optionsReset, &window,
                   &sundrel::gui::CMainWindow::ApplyOptionsReset);
  window.SetSettingsPanels(panels);
  sundrel::desktop::CDesktopAfterDonePort afterDone(&window, QStringLiteral("Sundrel runs a job"));
  window.SetAfterDonePort(&afterDone);
  CTaskbarBridge taskbar;
  // Each job keeps a journal, so that one cut short (killed, logged out) can be resumed.
  sundrel::JobRunnerOptions jobOptions;
  jobOptions.journalFolder = sundrel::JobJournalFolder();
  sundrel::gui::CProgressLauncher launcher(&window, &afterDone, {nullptr, nullptr, &taskbar},
                                           jobOptions);
  // While files load, the task bar entry shows that the program is busy.
  window.SetLoadingIndicator([&taskbar](bool loading) {
    taskbar.SetTaskbarProgress(
        loading ? sundrel::TaskbarState::kIndeterminate : sundrel::TaskbarState::kNone, 0);
  });
  window.SetJobLauncher(&launcher);
  // The preview player's devices, listed when the section editor opens.
  sundrel::CAudioDevices audioDevices;
  sundrel::CSectionEditorPort sectionEditor(&window, window.settings(), window.prompts(),
                                            &audioDevices);
  window.SetSectionEditor(&sectionEditor);
  QObject::connect(&instance, &sundrel::gui::CSingleInstance::PathsReceived, &window,
                   [&window](const QStringList& received) {
                     window.LoadPaths(received);
                     if (window.isMinimized())
                       window.showNormal();
                     window.raise();
                     window.activateWindow();
                   });
  // The end of the session, however it comes: a running job is cancelled cleanly (its tasks
  // remove what they had half written, without a question), then settings, patterns and
  // layout are saved as when the window is closed.
  bool ending = false;
  QObject::connect(&terminationSignals, &sundrel::desktop::CTerminationSignals::Received, &window,
                   [&](int) {
                     if (ending)
                       return;
                     ending = true;
                     window.EndSession([] { QApplication::quit(); });
                   });
  QObject::connect(&app, &QGuiApplication::commitDataRequest, &window, [&](QSessionManager&) {
    if (launcher.JobOpen()) {
      launcher.CancelForSessionEnd();
      // The session manager waits for this handler; the tasks end within moments.
      QElapsedTimer waited;
      waited.start();
      while (launcher.JobOpen() && waited.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    window.SaveState();
  });
  QObject::connect(&app, &QCoreApplication::aboutToQuit, &window, [&window] { window.close(); });
  // Logging off, restarting and shutting down after a job end the session: save first.
  afterDone.SetBeforeSessionEnds([&window] { window.SaveState(); });
  window.Start(paths);
  sundrel::gui::ArrangeScreenshots(window, screenshots);
  // Asked once the window stands, and not while pictures are taken.
  if (screenshots.isEmpty()) {
    QTimer::singleShot(0, &window, [&window, folder = jobOptions.journalFolder] {
      window.OfferToResume(folder);
    });
  }
  return QApplication::exec();
}
