// Runs one lossless cut task the way the job runner does, with a sink that drops every
// report but the log lines, and prints how long the task took and what it wrote.
//
//   cut_bench <source> <output folder> time [length ms]   one piece per length (60000)
//   cut_bench <source> <output folder> count <pieces>      that many equal pieces
//   cut_bench <source> <output folder> amplitude           cut at quiet passages
//
// The task checks every piece it writes, so the time includes that check. The exit status
// is 0 when the task ended well.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "bench/log_only_sink.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/task_events.h"
#include "engine/tasks/task_settings.h"

using sundrel::bench::LogOnlySink;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: %s <source> <output folder> time [length ms] | count <pieces> | "
                 "amplitude\n",
                 argv[0]);
    return 2;
  }
  const std::string source = argv[1];
  const std::string folder = argv[2];
  const std::string mode = argv[3];

  auto settings = std::make_shared<sundrel::CTaskSettings>();
  // The table's "FileExists" (rename), as a user's cut runs: the benchmark scripts empty the
  // output folder before every timed run.
  const bool amplitude = mode == "amplitude";
  const bool count = mode == "count";
  settings->cutMode = amplitude ? 3 : count ? 1 : 0;
  if (count && argc > 4)
    settings->pieceCount = static_cast<std::int16_t>(std::atoi(argv[4]));
  else if (!amplitude && argc > 4)
    settings->pieceLengthMs = static_cast<std::uint32_t>(std::strtoul(argv[4], nullptr, 10));

  LogOnlySink sink;
  sundrel::CJobContext job;
  job.jobMode = sundrel::JobMode::kCut;
  job.events = &sink;
  job.settings = settings;
  sundrel::RegisterLosslessCut(job.bodies);

  sundrel::CConversionTask task;
  task.job = &job;
  task.directMode = true;
  task.splitByMode = true;
  task.amplitudeMode = amplitude;
  task.sourcePath = source;
  task.outputPath = folder + "/piece [Section Number] of [Section Count].mp3";
  {
    // What the file list would have read: the stream's properties and its length.
    sundrel::CMPASource probe(source);
    const sundrel::CMPAHeader& h = probe.GetReferenceFrame().header;
    task.sampleRate = task.outputSampleRate = h.sampleRate;
    task.channels = task.outputChannels = h.IsSingleChannel() ? 1 : 2;
    task.samplesPerFrame = h.samplesPerFrame;
    task.totalSamples =
        static_cast<std::int64_t>(static_cast<double>(probe.GetAudioEnd() - probe.GetAudioBegin()) *
                                  8 / h.bitrate * h.sampleRate * task.channels);
  }

  const auto start = std::chrono::steady_clock::now();
  task.Start();
  task.JoinThreads();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("pieces %zu\nseconds %.4f\n", task.writtenFiles.size(), seconds);
  return task.State() == sundrel::TaskState::kFinished ? 0 : 1;
}
