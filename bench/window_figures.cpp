// The window's own figures, offscreen: the time from the start of the process to the first
// shown main window with an empty list, and a load of many files into the window (files per
// second, the longest gap of a 10 ms timer on the GUI thread meanwhile, how much of that gap
// the GUI thread itself worked, the load average, how long the "Processing Audio Files..."
// box stood unpainted after it appeared, and the memory each listed file takes).
//   window_figures FILE.mp3 [COUNT]   (copies FILE COUNT times, default 10000, into a
//                                      temporary folder and loads that folder; use a small
//                                      FILE for 100000)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QProgressDialog>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/gui_stall_meter.h"
#include "gui/window/main_window.h"

namespace {

// The resident memory of the process, in KiB (0 where /proc does not tell).
long ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string word;
  while (status >> word) {
    if (word == "VmRSS:") {
      long kib = 0;
      status >> kib;
      return kib;
    }
  }
  return 0;
}

// When the processing box first showed and first painted (ms on `clock`, -1: not yet).
class CBoxWatch : public QObject {
 public:
  explicit CBoxWatch(const QElapsedTimer& clock) : clock_(clock) {}
  qint64 shown = -1;
  qint64 painted = -1;

  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show && shown < 0)
      shown = clock_.elapsed();
    if (event->type() == QEvent::Paint && shown >= 0 && painted < 0)
      painted = clock_.elapsed();
    return false;
  }

 private:
  const QElapsedTimer& clock_;
};

}  // namespace

int main(int argc, char* argv[]) {
  const auto processStart = std::chrono::steady_clock::now();
  if (argc < 2) {
    std::fprintf(stderr, "usage: window_figures FILE.mp3 [COUNT]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);
  const int count = argc > 2 ? std::atoi(argv[2]) : 10000;

  {
    sundrel::gui::CMainWindow window(config.path().toStdString() + "/Sundrel");
    window.Start({});
    QApplication::processEvents();
    const double startMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - processStart)
            .count();
    std::printf("start to first shown window (empty list): %.0f ms%s\n", startMs,
                window.isVisible() ? "" : " (not shown!)");
  }

  QTemporaryDir files;
  for (int i = 0; i < count; ++i) {
    std::filesystem::copy_file(
        argv[1], files.path().toStdString() + "/" + QString::asprintf("%06d.mp3", i).toStdString());
  }
  sundrel::gui::CMainWindow window(config.path().toStdString() + "/Sundrel");
  window.Start({});
  QApplication::processEvents();

  QElapsedTimer load;
  sundrel::bench::CGuiStallMeter stalls;
  CBoxWatch box(load);
  if (auto* dialog = window.findChild<QProgressDialog*>())
    dialog->installEventFilter(&box);
  const long residentBefore = ResidentKiB();
  double loadSeconds = 0;
  const auto report = [&] {
    const std::size_t listed = window.list().size();
    std::printf("load of %zu files into the window: %.2f s, %.0f files/s\n", listed, loadSeconds,
                listed / loadSeconds);
    stalls.Print("during the load and the work after it");
    if (box.shown >= 0)
      std::printf("processing box shown after %lld ms, first painted %lld ms later\n",
                  static_cast<long long>(box.shown),
                  static_cast<long long>(box.painted >= 0 ? box.painted - box.shown : -1));
    else
      std::printf("processing box not shown\n");
    if (listed > 0)
      std::printf("memory per listed file: %.0f bytes (resident %ld KiB before, %ld KiB after)\n",
                  static_cast<double>(ResidentKiB() - residentBefore) * 1024.0 / listed,
                  residentBefore, ResidentKiB());
    QApplication::quit();
  };
  QObject::connect(&window, &sundrel::gui::CMainWindow::LoadFinished, [&] {
    loadSeconds = load.elapsed() / 1000.0;
    // The stalls are read once the GUI thread is back in its event loop: the work that follows
    // the load's end (sorting, fitting columns) counts as well.
    QTimer::singleShot(100, report);
  });
  load.start();
  stalls.Start();
  window.LoadPaths({files.path()});
  return QApplication::exec();
}
