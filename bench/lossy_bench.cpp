// Runs one lossy join through the engine, as the program would, with a sink that only
// counts what the task reports. Prints the wall time of the task in seconds.
//
//   lossy_bench <output.mp3> <output rate> <output channels> <source>...
//
// The "MP3" settings are the defaults (" CBR 128 kbps", "Quality" 9, automatic channel
// mode); each source's rate and channel count are read with libmpg123.
#include <mpg123.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/mpg123_library.h"

namespace {

using namespace sundrel;

// Lets main wait for the task's end and name why it failed. Error-level log lines go to stderr at
// once, every log line is kept as the latest, and progress reports are counted. The count is
// atomic because it is bumped without the mutex.
class CountingSink : public ITaskEventSink {
 public:
  void PostProgress(std::int64_t, ProgressRecord) override { ++progress; }
  void PostCell(std::int64_t, int, std::string) override {}
  // The stderr print happens before the lock is taken. Only storing the line needs the mutex,
  // since LastLine reads it from the main thread.
  void PostLog(std::int64_t, LogLevel level, std::string line) override {
    if (level == LogLevel::kError)
      std::fprintf(stderr, "%s\n", line.c_str());
    std::lock_guard lock(mutex_);
    lastLine_ = std::move(line);
  }
  void PostFinished(CConversionTask*) override {
    std::lock_guard lock(mutex_);
    finished_ = true;
    done_.notify_all();
  }
  // The predicate form returns at once when PostFinished came before the wait, and it also rides
  // out spurious wakeups.
  void WaitForFinished() {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&] { return finished_; });
  }
  std::string LastLine() {
    std::lock_guard lock(mutex_);
    return lastLine_;
  }
  std::atomic<int> progress{0};

 private:
  std::mutex mutex_;
  std::condition_variable done_;
  bool finished_ = false;
  std::string lastLine_;
};

// Returns true only when both opening the file and reading its first format succeed. The handle is
// closed and deleted on every path after mpg123_new. When the open fails, rate and channels still
// get written, as 0.
bool ProbeFormat(const char* path, int* rate, int* channels) {
  EnsureMpg123Initialized();
  mpg123_handle* mh = mpg123_new(nullptr, nullptr);
  if (!mh)
    return false;
  long r = 0;
  int c = 0, encoding = 0;
  const bool ok =
      mpg123_open(mh, path) == MPG123_OK && mpg123_getformat(mh, &r, &c, &encoding) == MPG123_OK;
  mpg123_close(mh);
  mpg123_delete(mh);
  *rate = static_cast<int>(r);
  *channels = c;
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5) {
    std::fprintf(stderr, "usage: %s <output.mp3> <rate> <channels> <source>...\n", argv[0]);
    return 2;
  }
  CountingSink sink;
  CJobContext job;
  job.events = &sink;
  job.jobMode = JobMode::kJoin;
  job.running = true;
  job.settings = std::make_shared<CTaskSettings>();
  job.bodies.lossyDecode = RunLossyJoin;

  CConversionTask task;
  task.job = &job;
  task.directMode = false;
  task.outputPath = argv[1];
  task.outputSampleRate = std::atoi(argv[2]);
  task.outputChannels = std::atoi(argv[3]);
  // A source whose rate or channel count differs from the requested output sets needsConversion.
  // For example, a 44100 Hz stereo source with output rate 48000 and 2 channels sets it; one flag
  // covers all sources.
  for (int i = 4; i < argc; ++i) {
    CFileToBeJoin source;
    source.path = argv[i];
    if (!ProbeFormat(argv[i], &source.sampleRate, &source.channels)) {
      std::fprintf(stderr, "cannot read %s\n", argv[i]);
      return 1;
    }
    if (source.sampleRate != task.outputSampleRate || source.channels != task.outputChannels)
      task.needsConversion = true;
    task.joinSources.push_back(source);
  }
  task.totalSamples = 1;

  const auto start = std::chrono::steady_clock::now();
  task.Start();
  // Threads are joined only after the finished event. The timed span covers the run and the join.
  sink.WaitForFinished();
  task.JoinThreads();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // Only kFinished counts as success. Any other state prints the last log line seen and exits 1
  // without printing a time.
  if (task.State() != TaskState::kFinished) {
    std::fprintf(stderr, "the join failed: %s\n", sink.LastLine().c_str());
    return 1;
  }
  std::printf("%.3f\n", seconds);
  return 0;
}
