#include "engine/tasks/encoder_bridge.h"

#include <sys/wait.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <vector>

#include "engine/tasks/encoder_process.h"
#include "engine/tasks/lame_command.h"
#include "engine/tasks/lossy_shared.h"
#include "engine/tasks/play_length_patch.h"

namespace sundrel {

namespace {

constexpr const char* kPipeErrorFormat = "%s Error on creating pipe: %s";
constexpr const char* kSpawnErrorFormat = "%s Error on creating child process: %s";
constexpr const char* kWriteErrorFormat = "%s Error on writing stdin: %s";
constexpr const char* kEncoderFailedFormat = "%s The encoder ended with an error: %s";

// The WAV header's data byte count for a stream whose length is not known.
constexpr std::uint32_t kUnknownDataBytes = 0xFFFFFFFF;
constexpr std::int64_t kReportIntervalMs = 500;
constexpr const char* kEncoderProgram = "lame";
constexpr std::chrono::milliseconds kEncoderStopGrace(3000);

bool ProducersRunning(const CLossyPipeline& pipeline) {
  return pipeline.decoding.load(std::memory_order_acquire) ||
         pipeline.converting.load(std::memory_order_acquire);
}

// How the encoder's exit reads in a log line; empty when it succeeded.
std::string ExitProblem(int status) {
  if (status == -1)
    return "its exit status is unknown";
  if (WIFEXITED(status))
    return WEXITSTATUS(status) == 0 ? std::string()
                                    : "exit status " + std::to_string(WEXITSTATUS(status));
  if (WIFSIGNALED(status))
    return "ended by signal " + std::to_string(WTERMSIG(status));
  return "it ended abnormally";
}

// Waits until a chunk is ready and returns its size: `chunk` samples, or, once no producer
// runs any more, what is left (then *last is set). 0 when the task stopped running.
std::size_t WaitForChunk(const CLossyPipeline& pipeline, SampleRing& ring, std::size_t chunk,
                         bool* last) {
  while (pipeline.task.IsRunning()) {
    if (ring.Readable() >= chunk)
      return chunk;
    if (!ProducersRunning(pipeline)) {
      // The producers published their last samples before lowering their flags.
      const std::size_t left = ring.Readable();
      if (left >= chunk)
        return chunk;
      *last = true;
      return left;
    }
    PollPause();
  }
  return 0;
}

}  // namespace

int EncodeOne(CLossyPipeline& pipeline, const std::string& outputPath) {
  CConversionTask& task = pipeline.task;
  const CTaskSettings& settings = LossySettings(task);
  const std::size_t chunkSamples =
      static_cast<std::size_t>(kEncoderChunkFrames) * static_cast<std::size_t>(task.outputChannels);
  std::vector<std::int32_t> chunk(chunkSamples);

  const std::vector<std::string> args =
      BuildLameArguments(settings, task.outputChannels, task.outputTags, outputPath);
  CEncoderProcess encoder;
  const CEncoderProcess::StartResult started = encoder.Start(FindProgram(kEncoderProgram), args);
  if (!started) {
    const char* format = started.failedStep == CEncoderProcess::StartStep::kPipe
                             ? kPipeErrorFormat
                             : kSpawnErrorFormat;
    task.LogLine(LogLevel::kError, format, SystemErrorText(started.error).c_str());
    task.Fail();
    return 0;
  }

  // An encoder that stops reading must not hold a cancelled task: a write into a full pipe
  // gives up once the task no longer runs.
  const auto taskRuns = [&task] { return task.IsRunning(); };
  auto reportWriteError = [&task](int error) {
    if (error != ECANCELED) {
      task.LogLine(LogLevel::kError, kWriteErrorFormat, SystemErrorText(error).c_str());
      task.Fail();
    }
  };

  std::array<std::uint8_t, 44> header{};
  task.BuildWaveHeader(header, kUnknownDataBytes, true, false);
  bool writeFailed = false;
  if (const int error = encoder.Write(header.data(), header.size(), taskRuns)) {
    reportWriteError(error);
    writeFailed = true;
  }

  SampleRing* ring = pipeline.encoderInput;
  std::int64_t lastReport = task.NowMs();
  int reportCounter = 0;
  while (!writeFailed && ring && task.IsRunning()) {
    if (!task.WaitWhilePaused())
      break;
    const std::int64_t now = task.NowMs();
    if (now - lastReport > kReportIntervalMs) {
      task.ReportProgress(reportCounter++, false);
      lastReport = now;
    }

    bool last = false;
    const std::size_t wanted = WaitForChunk(pipeline, *ring, chunkSamples, &last);
    if (!task.IsRunning())
      break;
    const std::size_t got = ring->Read(chunk.data(), wanted);
    if (got > 0) {
      if (const int error = encoder.Write(chunk.data(), got * sizeof(std::int32_t), taskRuns)) {
        reportWriteError(error);
        break;
      }
      const auto samples = static_cast<std::int64_t>(got);
      task.AddProcessed(samples, task.SamplesToSeconds(samples));
    }
    if (got == 0 || last)
      break;
  }

  // The encoder finishes with what it has received; it is never killed while the task
  // runs. A cancelled or failed task gives it a moment to end by itself, then stops it.
  encoder.CloseInput();
  const int status = task.IsRunning() ? encoder.Wait() : encoder.Stop(kEncoderStopGrace);
  if (task.IsRunning()) {
    const std::string problem = ExitProblem(status);
    if (!problem.empty()) {
      task.LogLine(LogLevel::kError, kEncoderFailedFormat, problem.c_str());
      task.Fail();
    } else if (settings.copyId3v2) {
      const auto frames = static_cast<std::uint64_t>(task.processedSamples.load()) /
                          static_cast<std::uint64_t>(task.outputChannels);
      PatchUnknownPlayLength(outputPath,
                             frames * 1000 / static_cast<std::uint64_t>(task.outputSampleRate));
    }
  }
  task.writtenFiles.push_back(outputPath);
  return 1;
}

}  // namespace sundrel
