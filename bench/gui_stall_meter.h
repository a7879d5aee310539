// Watches the GUI thread of a benchmark with a 10 ms timer: the longest gap between two ticks,
// how much of that gap the GUI thread itself worked (the rest is the machine's load), and the
// most it worked between two ticks; printed with the load average.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace sundrel::bench {

class CGuiStallMeter {
 public:
  CGuiStallMeter() {
    QObject::connect(&ticker_, &QTimer::timeout, [this] { Tick(); });
  }

  // From now on; call on the GUI thread before its event loop runs.
  void Start() {
    cpuAtTick_ = ThreadCpuMs();
    sinceTick_.start();
    ticker_.start(10);
  }

  // `while_` names what ran meanwhile, e.g. "during the load".
  void Print(const char* while_) const {
    std::printf("longest gap of a 10 ms GUI timer %s: %lld ms (GUI thread busy %.0f ms of it)\n",
                while_, static_cast<long long>(longestGap_), longestGapCpu_);
    std::printf("most GUI thread work between two ticks: %.0f ms\n", longestBusy_);
    double load[3] = {0, 0, 0};
    if (getloadavg(load, 3) == 3)
      std::printf("load average: %.2f %.2f %.2f\n", load[0], load[1], load[2]);
  }

 private:
  // What the calling thread has run on a processor.
  static double ThreadCpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
  }

  void Tick() {
    const qint64 gap = sinceTick_.restart();
    const double cpu = ThreadCpuMs();
    const double busy = cpu - cpuAtTick_;
    cpuAtTick_ = cpu;
    if (gap > longestGap_) {
      longestGap_ = gap;
      longestGapCpu_ = busy;
    }
    longestBusy_ = std::max(longestBusy_, busy);
  }

  QTimer ticker_;
  QElapsedTimer sinceTick_;
  qint64 longestGap_ = 0;
  double longestGapCpu_ = 0;
  double longestBusy_ = 0;
  double cpuAtTick_ = 0;
};

}  // namespace sundrel::bench
