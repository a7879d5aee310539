// The window's own figures, offscreen: the time from the start of the process to the first
// shown main window with an empty list, and a load of many files into the window (files per
// second, the longest gap of a 10 ms timer on the GUI thread meanwhile, how much of that gap
// the GUI thread itself worked, and the load average).
//   window_figures FILE.mp3 [COUNT]   (copies FILE COUNT times, default 10000, into a
//                                      temporary folder and loads that folder)
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include "gui/window/main_window.h"

namespace {

// What the calling thread has run on a processor: gaps that are not its own work are the
// machine's load, not the window's.
double ThreadCpuMs() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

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
  QElapsedTimer sinceTick;
  qint64 longestGap = 0;
  double longestGapCpu = 0;  // the GUI thread's own work within the longest gap
  double longestBusy = 0;    // the most the GUI thread worked between two ticks
  double cpuAtTick = ThreadCpuMs();
  QTimer ticker;
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const qint64 gap = sinceTick.restart();
    const double cpu = ThreadCpuMs();
    const double busy = cpu - cpuAtTick;
    cpuAtTick = cpu;
    if (gap > longestGap) {
      longestGap = gap;
      longestGapCpu = busy;
    }
    longestBusy = std::max(longestBusy, busy);
  });
  QObject::connect(&window, &sundrel::gui::CMainWindow::LoadFinished, [&] {
    const double seconds = load.elapsed() / 1000.0;
    std::printf("load of %zu files into the window: %.2f s, %.0f files/s\n", window.list().size(),
                seconds, window.list().size() / seconds);
    std::printf(
        "longest gap of a 10 ms GUI timer during the load: %lld ms (GUI thread busy "
        "%.0f ms of it)\n",
        static_cast<long long>(longestGap), longestGapCpu);
    std::printf("most GUI thread work between two ticks: %.0f ms\n", longestBusy);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
      std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
    QApplication::quit();
  });
  load.start();
  sinceTick.start();
  ticker.start(10);
  window.LoadPaths({files.path()});
  return QApplication::exec();
}
