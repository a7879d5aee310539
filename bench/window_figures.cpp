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

#include "bench/gui_stall_meter.h"
#include "gui/window/main_window.h"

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
  QObject::connect(&window, &sundrel::gui::CMainWindow::LoadFinished, [&] {
    const double seconds = load.elapsed() / 1000.0;
    std::printf("load of %zu files into the window: %.2f s, %.0f files/s\n", window.list().size(),
                seconds, window.list().size() / seconds);
    stalls.Print("during the load");
    QApplication::quit();
  });
  load.start();
  stalls.Start();
  window.LoadPaths({files.path()});
  return QApplication::exec();
}
