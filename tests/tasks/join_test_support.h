// Running the lossless joiner the way the job runner does, and the pieces its outputs are
// expected to be made of.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/mpa/mpa_header.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/lossless_joiner.h"
#include "engine/tasks/task_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpg123_oracle.h"
#include "tests/support/recording_sink.h"

namespace sundrel::test {

using Bytes = std::vector<std::uint8_t>;

// A source as the join builder describes it.
inline CFileToBeJoin JoinSource(const std::filesystem::path& file, std::uint64_t startSample = 0,
                                std::uint64_t lengthSamples = 0) {
  const Bytes bytes = ReadFileBytes(file);
  std::size_t sync = 0;
  while (sync + 4 <= bytes.size() && !CMPAHeader::IsSyncCandidate(&bytes[sync]))
    ++sync;
  CFileToBeJoin source;
  source.path = file.string();
  if (sync + 4 <= bytes.size()) {
    if (auto header = CMPAHeader::TryParse(&bytes[sync])) {
      source.sampleRate = header->sampleRate;
      source.channels = header->IsSingleChannel() ? 1 : 2;
      source.samplesPerFrame = header->samplesPerFrame;
    }
  }
  source.startSample = startSample;
  source.lengthSamples = lengthSamples;
  source.title = file.stem().string();
  return source;
}

struct JoinSetup {
  std::vector<CFileToBeJoin> sources;
  std::string outputPath;
  CTaskSettings settings;
  bool allConstantBitrate = false;
  // Called with every report as it is posted, on the body's thread (a test may cancel the
  // task from there, as the runner would from its own).
  std::function<void(CConversionTask&, const RecordingSink::Event&)> onEvent;
  LosslessJoinOptions joinOptions;
};

// A sink that records and lets the test react to reports.
class ReactingSink : public RecordingSink {
 public:
  std::function<void(const Event&)> react;
  void PostCell(std::int64_t taskIndex, int column, std::string text) override {
    if (react)
      react({.kind = Kind::kCell, .taskIndex = taskIndex, .column = column, .texts = {text}});
    RecordingSink::PostCell(taskIndex, column, std::move(text));
  }
};

// One join task in its own job, started on its thread as the runner starts it.
class JoinRun {
 public:
  explicit JoinRun(JoinSetup setup) {
    settings = setup.settings;
    job.jobMode = JobMode::kJoin;
    job.events = &sink;
    job.settings = std::make_shared<const CTaskSettings>(setup.settings);
    job.bodies.losslessJoin = [options = setup.joinOptions](CConversionTask& t) {
      RunLosslessJoin(t, options);
    };
    task.job = &job;
    task.directMode = true;
    task.joinSources = setup.sources;
    task.outputPath = setup.outputPath;
    task.allConstantBitrate = setup.allConstantBitrate;
    if (!setup.sources.empty()) {
      task.sampleRate = task.outputSampleRate = setup.sources.front().sampleRate;
      task.channels = task.outputChannels = setup.sources.front().channels;
      task.samplesPerFrame = setup.sources.front().samplesPerFrame;
    }
    for (const CFileToBeJoin& source : setup.sources)
      task.totalSamples += static_cast<std::int64_t>(source.lengthSamples);
    if (task.totalSamples == 0)
      task.totalSamples = 1;
    if (setup.onEvent)
      sink.react = [this, onEvent = setup.onEvent](const RecordingSink::Event& event) {
        onEvent(task, event);
      };
  }

  // Runs the task to its end; false when it did not end in time.
  bool Run() {
    task.Start();
    const bool ended = sink.WaitForFinished(1);
    task.JoinThreads();
    return ended;
  }

  std::vector<std::string> LogLines(LogLevel level) const {
    std::vector<std::string> lines;
    for (const auto& event : sink.Of(RecordingSink::Kind::kLog))
      if (event.level == level)
        lines.push_back(event.texts.front());
    return lines;
  }
  // Exactly one closing line and one finished report; true when the closing line is the
  // joiner's OK line.
  bool EndedOk() const {
    EXPECT_EQ(sink.Of(RecordingSink::Kind::kFinished).size(), 1u);
    int closing = 0;
    bool ok = false;
    for (const auto& event : sink.Of(RecordingSink::Kind::kLog)) {
      const std::string& line = event.texts.front();
      if (IsLogLine(line, " lossless mp3 joining status: OK, no errors occurred\\.")) {
        ++closing;
        ok = true;
      } else if (IsLogLine(line, " Task status: ERROR\\.")) {
        ++closing;
      }
    }
    EXPECT_EQ(closing, 1) << AllLogLines();
    return ok && task.State() == TaskState::kFinished;
  }
  std::string AllLogLines() const {
    std::string all;
    for (const auto& event : sink.Of(RecordingSink::Kind::kLog))
      all += std::to_string(static_cast<int>(event.level)) + ": " + event.texts.front() + "\n";
    return all;
  }
  bool HasLog(LogLevel level, const std::string& pattern) const {
    for (const std::string& line : LogLines(level))
      if (IsLogLine(line, pattern))
        return true;
    return false;
  }

  CTaskSettings settings;
  CJobContext job;
  ReactingSink sink;
  CConversionTask task;
};

// The audio bytes of a file made by lame or twolame without tags: everything after its
// Xing/Info frame, if it has one.
inline Bytes EncoderAudio(const Bytes& file) {
  const CMPAHeader header(file.data(), "");
  const std::size_t tag = header.vbrTagOffset();
  const std::string signature(file.begin() + tag, file.begin() + tag + 4);
  const std::size_t skip = (signature == "Xing" || signature == "Info") ? header.frameLength() : 0;
  return Bytes(file.begin() + skip, file.end());
}

inline std::uint32_t ReadBE32(const Bytes& b, std::size_t pos) {
  return std::uint32_t{b[pos]} << 24 | std::uint32_t{b[pos + 1]} << 16 |
         std::uint32_t{b[pos + 2]} << 8 | b[pos + 3];
}

inline void Append(Bytes& out, const Bytes& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

// Whether `bytes` holds `part` at `offset`.
inline bool HoldsAt(const Bytes& bytes, std::size_t offset, const Bytes& part) {
  return offset + part.size() <= bytes.size() &&
         std::equal(part.begin(), part.end(), bytes.begin() + offset);
}

}  // namespace sundrel::test
