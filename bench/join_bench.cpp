// Runs one lossless join task the way the job runner does, with a sink that drops every
// report but the log lines, and prints how long the task took.
//
//   join_bench <output> standard|quick <source>...
//
// The task checks its output after writing it, so the time includes that check. The exit
// status is 0 when the task ended well.
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <vector>

#include "bench/log_only_sink.h"
#include "engine/mpa/mpa_header.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/lossless_joiner.h"
#include "engine/tasks/task_events.h"
#include "engine/tasks/task_settings.h"

using sundrel::bench::LogOnlySink;

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: %s <output> standard|quick <source>...\n", argv[0]);
    return 2;
  }
  auto settings = std::make_shared<sundrel::CTaskSettings>();
  settings->whenOutputExists = 1;  // overwrite: repeated runs write the same name
  // argv[2]: the two lossless modes differ only in what the builder hands over (a quick
  // join leaves cue tracks out); the body reads no join mode, so both run the same here.

  LogOnlySink sink;
  sundrel::CJobContext job;
  job.jobMode = sundrel::JobMode::kJoin;
  job.events = &sink;
  job.settings = settings;
  sundrel::RegisterLosslessJoin(job.bodies);

  sundrel::CConversionTask task;
  task.job = &job;
  task.directMode = true;
  task.outputPath = argv[1];
  for (int i = 3; i < argc; ++i) {
    // What the file list would have read: the stream's properties (the length is left to
    // the end of each file). Read from the first header, cheaply: this is not the join's
    // work.
    std::FILE* file = std::fopen(argv[i], "rb");
    std::uint8_t head[4096] = {};
    const std::size_t got = file ? std::fread(head, 1, sizeof head, file) : 0;
    if (file)
      std::fclose(file);
    std::optional<sundrel::CMPAHeader> h;
    for (std::size_t at = 0; !h && at + 4 <= got; ++at)
      if (sundrel::CMPAHeader::IsSyncCandidate(head + at))
        h = sundrel::CMPAHeader::TryParse(head + at);
    if (!h) {
      std::fprintf(stderr, "%s: no MPEG audio header in its first 4 KiB\n", argv[i]);
      return 2;
    }
    sundrel::CFileToBeJoin source;
    source.path = argv[i];
    source.sampleRate = h->sampleRate;
    source.channels = h->IsSingleChannel() ? 1 : 2;
    source.samplesPerFrame = h->samplesPerFrame;
    task.joinSources.push_back(source);
  }
  task.sampleRate = task.outputSampleRate = task.joinSources.front().sampleRate;
  task.channels = task.outputChannels = task.joinSources.front().channels;
  task.totalSamples = 1;
  task.allConstantBitrate = true;

  const auto start = std::chrono::steady_clock::now();
  task.Start();
  task.JoinThreads();
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::printf("sources %zu\nseconds %.4f\n", task.joinSources.size(), seconds);
  return task.State() == sundrel::TaskState::kFinished ? 0 : 1;
}
