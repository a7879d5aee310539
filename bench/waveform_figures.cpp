// The section editor's waveform overview, offscreen: the time from the start of the analysis
// to the verdicts of the whole file, taken the way the dialog takes them (the worker wakes the
// GUI thread with a queued call, which hands the finished buckets to a shown waveform view),
// and meanwhile the longest gap of a 10 ms timer on the GUI thread, how much of that gap the
// GUI thread itself worked, and the load average. RUNS: runs of frames decoded side by side
// (default: one per hardware thread).
//   waveform_figures FILE.mp3 [RUNS]
#include <QApplication>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>
#include <thread>

#include "app/jobs/file_info_reader.h"
#include "app/section/waveform_analysis.h"
#include "bench/gui_stall_meter.h"
#include "gui/section/waveform_view.h"

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: waveform_figures FILE.mp3 [RUNS]\n");
    return 2;
  }
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir config;
  qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
  QApplication app(argc, argv);

  // The list row the section editor is opened on.
  sundrel::CFileInfoReader reader;
  const sundrel::CListEntry row = reader.Read(argv[1], false);
  if (row.unreadable) {
    std::fprintf(stderr, "cannot read %s: %s\n", argv[1], row.unreadableReason.c_str());
    return 1;
  }
  sundrel::WaveformRequest request;
  request.path = argv[1];
  request.sampleRate = row.sampleRate;
  request.channels = row.channels;
  request.lengthSamples = row.totalSamples / static_cast<std::uint64_t>(row.channels);
  if (argc > 2)
    request.runs = std::atoi(argv[2]);

  sundrel::WaveformView view;
  view.resize(view.sizeHint());
  view.show();
  QApplication::processEvents();

  QElapsedTimer analysisTime;
  sundrel::bench::CGuiStallMeter stalls;

  int exitCode = 0;
  sundrel::CWaveformAnalysis* running = nullptr;
  sundrel::CWaveformAnalysis analysis(request, [&] {
    QMetaObject::invokeMethod(
        &view,
        [&] {
          std::optional<sundrel::WaveformVerdicts> verdicts = running->TakeVerdicts();
          view.MergeBuckets(running->TakeBuckets());
          if (!verdicts)
            return;
          const double seconds = analysisTime.elapsed() / 1000.0;
          if (!verdicts->error.empty()) {
            std::fprintf(stderr, "waveform incomplete: %s\n", verdicts->error.c_str());
            exitCode = 1;
          }
          const std::size_t buckets = view.Buckets().size();
          const int runs = verdicts->runs;
          view.SetVerdicts(std::move(*verdicts));
          view.repaint();
          std::printf("file: %s (%.1f min)\n", argv[1],
                      static_cast<double>(request.lengthSamples) / request.sampleRate / 60.0);
          std::printf("waveform complete: %.3f s (%zu buckets, %d runs, %u hardware threads)\n",
                      seconds, buckets, runs, std::thread::hardware_concurrency());
          stalls.Print("meanwhile");
          QApplication::quit();
        },
        Qt::QueuedConnection);
  });
  running = &analysis;
  view.SetLength(request.lengthSamples, analysis.SamplesPerBucket());

  analysisTime.start();
  stalls.Start();
  analysis.Start();
  const int qtCode = QApplication::exec();
  analysis.Stop();
  return qtCode != 0 ? qtCode : exitCode;
}
