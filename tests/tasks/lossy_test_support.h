// Helpers of the lossy-join tests: a job with one lossy task, fake encoders on PATH, and a
// libmpg123 reading of what came out.
#pragma once

#include <gtest/gtest.h>
#include <mpg123.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/mpg123_library.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace sundrel::test {

// A source of the lossy tests: a tone of `seconds` at `rate` Hz with `channels`, encoded
// by lame at 128 kbit/s (cached in the fixture folder).
inline std::filesystem::path LossySource(int rate, int channels, int seconds) {
  const std::string stem = "lossy_src_" + std::to_string(rate) + "_" + std::to_string(channels) +
                           "_" + std::to_string(seconds);
  const auto wav = MakeWav(stem + ".wav", rate, channels,
                           {"synth", std::to_string(seconds), "sine", "200-900", "vol", "0.5"});
  return MakeEncoded(stem + ".mp3", wav, "lame", {"-b", "128"});
}

// What libmpg123 decodes from a file (gapless, signed 32-bit), and its ID3v2 text fields.
struct DecodedFile {
  bool ok = false;
  long rate = 0;
  int channels = 0;
  std::vector<std::int32_t> samples;         // interleaved
  std::map<std::string, std::string> id3v2;  // frame id ("TPE1", "TLEN", ...) -> UTF-8 text
};

inline DecodedFile DecodeWithMpg123(const std::filesystem::path& path) {
  DecodedFile result;
  EnsureMpg123Initialized();
  int error = 0;
  mpg123_handle* mh = mpg123_new(nullptr, &error);
  if (!mh)
    return result;
  mpg123_format_none(mh);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(mh, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_32);
  int encoding = 0;
  if (mpg123_open(mh, path.c_str()) == MPG123_OK &&
      mpg123_getformat(mh, &result.rate, &result.channels, &encoding) == MPG123_OK) {
    std::vector<std::int32_t> block(65536);
    std::size_t bytes = 0;
    int rc;
    do {
      rc = mpg123_read(mh, reinterpret_cast<unsigned char*>(block.data()),
                       block.size() * sizeof(std::int32_t), &bytes);
      result.samples.insert(result.samples.end(), block.begin(),
                            block.begin() + static_cast<long>(bytes / sizeof(std::int32_t)));
    } while (rc == MPG123_OK);
    result.ok = rc == MPG123_DONE;
    mpg123_id3v1* v1 = nullptr;
    mpg123_id3v2* v2 = nullptr;
    if ((mpg123_meta_check(mh) & MPG123_ID3) && mpg123_id3(mh, &v1, &v2) == MPG123_OK && v2) {
      for (std::size_t i = 0; i < v2->texts; ++i) {
        const mpg123_text& t = v2->text[i];
        std::string text = t.text.p && t.text.fill ? std::string(t.text.p, t.text.fill - 1) : "";
        result.id3v2[std::string(t.id, 4)] = text;
      }
    }
  }
  mpg123_close(mh);
  mpg123_delete(mh);
  return result;
}

// Writes an executable shell script.
inline std::filesystem::path WriteScript(const std::filesystem::path& path,
                                         const std::string& body) {
  std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
  chmod(path.c_str(), 0755);
  return path;
}

// Puts `folder` first on PATH for the life of the object.
class ScopedPathPrefix {
 public:
  explicit ScopedPathPrefix(const std::filesystem::path& folder, bool only = false) {
    const char* old = std::getenv("PATH");
    hadOld_ = old != nullptr;
    old_ = old ? old : "";
    const std::string value = only ? folder.string() : folder.string() + ":" + old_;
    setenv("PATH", value.c_str(), 1);
  }
  ~ScopedPathPrefix() {
    if (hadOld_)
      setenv("PATH", old_.c_str(), 1);
    else
      unsetenv("PATH");
  }
  ScopedPathPrefix(const ScopedPathPrefix&) = delete;
  ScopedPathPrefix& operator=(const ScopedPathPrefix&) = delete;

 private:
  bool hadOld_ = false;
  std::string old_;
};

// True when this process has no child left, running or unreaped.
inline bool NoChildLeft() {
  int status = 0;
  return waitpid(-1, &status, WNOHANG) == -1 && errno == ECHILD;
}

// Whether `line` is a task log line whose message (after the time stamp and the space that
// every format puts after it) matches the regular expression `text`.
inline bool IsTaskLine(const std::string& line, const std::string& text) {
  return IsLogLine(line, " " + text);
}

// The lossy join body as the runner runs it (a CLossyPipeline on the task's main thread),
// with a look at the pipeline's stages from another thread while it lives. The probe must
// outlive the task's threads.
class LossyPipelineProbe {
 public:
  // The body to put into TaskBodies::lossyDecode.
  std::function<void(CConversionTask&)> Body() {
    return [this](CConversionTask& task) {
      CLossyPipeline pipeline(task);
      {
        std::lock_guard<std::mutex> lock(mutex_);
        live_ = &pipeline;
        ran_ = true;
      }
      pipeline.Run();
      std::lock_guard<std::mutex> lock(mutex_);
      stagesDownAtEnd_ = !pipeline.decoding && !pipeline.converting && !pipeline.encoding &&
                         !pipeline.decodingSource;
      live_ = nullptr;
    };
  }

  // Whether `condition` holds for the pipeline now; false when none is running.
  bool Holds(const std::function<bool(const CLossyPipeline&)>& condition) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return live_ != nullptr && condition(*live_);
  }
  // The body ran, and ended with every stage down (read after the task's threads ended).
  bool StagesDownAtEnd() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return ran_ && live_ == nullptr && stagesDownAtEnd_;
  }

 private:
  mutable std::mutex mutex_;
  const CLossyPipeline* live_ = nullptr;
  bool ran_ = false;
  bool stagesDownAtEnd_ = false;
};

// One lossy join task in a running join job, with a recording sink.
class LossyJob {
 public:
  LossyJob() {
    job.events = &sink;
    job.jobMode = JobMode::kJoin;
    job.running = true;
    job.bodies.lossyDecode = RunLossyJoin;
    settings->joinUseDefaultName = 1;
    task.job = &job;
    task.taskIndex = 0;
    task.directMode = false;
  }

  void AddSource(const std::filesystem::path& path, int rate, int channels,
                 std::uint64_t startSample = 0, std::uint64_t lengthSamples = 0) {
    CFileToBeJoin source;
    source.path = path.string();
    source.sampleRate = rate;
    source.channels = channels;
    source.startSample = startSample;
    source.lengthSamples = lengthSamples;
    task.joinSources.push_back(source);
  }

  // Output format as the join builder sets it: at most two channels ("LameChannel" 0) and
  // `rate`; needsConversion when a source differs.
  void SetOutput(const std::string& path, int rate, int channels) {
    task.outputPath = path;
    task.outputSampleRate = rate;
    task.outputChannels = channels;
    task.needsConversion = false;
    for (const auto& s : task.joinSources)
      if (s.sampleRate != rate || s.channels != channels)
        task.needsConversion = true;
    task.totalSamples = 1;
  }

  // Starts the task, waits for its finished report and joins its threads.
  void Run() {
    job.settings = settings;
    task.Start();
    finished = sink.WaitForFinished(1, std::chrono::seconds(120));
    task.JoinThreads();
  }

  std::vector<RecordingSink::Event> Logs() const { return sink.Of(RecordingSink::Kind::kLog); }
  bool HasLog(LogLevel level, const std::string& text) const {
    for (const auto& e : Logs())
      if (e.level == level && IsTaskLine(e.texts.at(0), text))
        return true;
    return false;
  }
  // The number of closing lines (OK or ERROR).
  int ClosingLines() const {
    int n = 0;
    for (const auto& e : Logs())
      if (IsTaskLine(e.texts.at(0), "Task status: (OK, no errors occurred|ERROR)\\."))
        ++n;
    return n;
  }
  std::string LastLog() const {
    const auto logs = Logs();
    return logs.empty() ? std::string() : logs.back().texts.at(0);
  }
  std::size_t FinishedReports() const { return sink.Of(RecordingSink::Kind::kFinished).size(); }
  std::string AllLogs() const {
    std::string all;
    for (const auto& e : Logs())
      all += std::to_string(static_cast<int>(e.level)) + ": " + e.texts.at(0) + "\n";
    return all;
  }

  // Not the body unless a test puts probe.Body() into job.bodies; declared before the task,
  // whose threads would run it.
  LossyPipelineProbe probe;
  RecordingSink sink;
  CJobContext job;
  std::shared_ptr<CTaskSettings> settings = std::make_shared<CTaskSettings>();
  CConversionTask task;
  bool finished = false;
};

}  // namespace sundrel::test
