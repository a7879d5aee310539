// Running the lossless cutter the way the job runner does, and taking its outputs apart
// again: the leading tag, the VBR frame, the audio and the trailing tags of each piece.
#pragma once

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/task_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpg123_oracle.h"
#include "tests/support/recording_sink.h"

namespace sundrel::test {

// What the builder would know of a source: its stream properties and frame count.
struct SourceStream {
  int sampleRate = 0;
  int channels = 0;
  int samplesPerFrame = 0;
  std::int64_t audioFrames = 0;  // as libmpg123 counts them (no info frame)
};

inline SourceStream ReadSourceStream(const std::filesystem::path& file) {
  SourceStream s;
  CMPASource source(file.string());
  const CMPAHeader& h = source.GetReferenceFrame().header;
  s.sampleRate = h.sampleRate;
  s.channels = h.IsSingleChannel() ? 1 : 2;
  s.samplesPerFrame = h.samplesPerFrame;
  s.audioFrames = Mpg123FrameCount(file).value_or(0);
  return s;
}

struct CutSetup {
  CutSetup(std::filesystem::path source, std::string outputPattern)
      : source(std::move(source)), outputPattern(std::move(outputPattern)) {}

  std::filesystem::path source;
  std::string outputPattern;  // may hold "[Section Number]" and "[Section Count]"
  CTaskSettings settings;
  bool splitByMode = true;
  bool amplitudeMode = false;
  bool allConstantBitrate = false;
  std::int64_t startSample = 0;
  std::int64_t lengthSamples = 0;
  LosslessCutOptions cutOptions;
};

// One cut task in its own job, with a recording sink.
class CutRun {
 public:
  explicit CutRun(const CutSetup& setup) {
    const SourceStream s = ReadSourceStream(setup.source);
    job.jobMode = JobMode::kCut;
    job.events = &sink;
    job.settings = std::make_shared<const CTaskSettings>(setup.settings);
    // The body the runner registers, keeping the scan's result for the test to look at.
    job.bodies.losslessCut = [this, options = setup.cutOptions](CConversionTask& t) {
      RunLosslessCut(t, &scan, options);
    };
    job.running = true;  // as the runner has it while its tasks run
    task.job = &job;
    task.directMode = true;
    task.sourcePath = setup.source.string();
    task.outputPath = setup.outputPattern;
    task.sampleRate = task.outputSampleRate = s.sampleRate;
    task.channels = task.outputChannels = s.channels;
    task.samplesPerFrame = s.samplesPerFrame;
    task.totalSamples = s.audioFrames * s.samplesPerFrame * s.channels;
    task.splitByMode = setup.splitByMode;
    task.amplitudeMode = setup.amplitudeMode;
    task.allConstantBitrate = setup.allConstantBitrate;
    task.startSample = setup.startSample;
    task.lengthSamples = setup.lengthSamples;
  }

  void Start() { task.Start(); }
  void Wait() {
    EXPECT_TRUE(sink.WaitForFinished(1, std::chrono::seconds(120)));
    task.JoinThreads();
  }
  void Run() {
    Start();
    Wait();
  }

  std::vector<std::string> LogLines(LogLevel level) const {
    std::vector<std::string> lines;
    for (const auto& e : sink.Of(RecordingSink::Kind::kLog))
      if (e.level == level)
        lines.push_back(e.texts.at(0));
    return lines;
  }
  // Whether a line at `level` reads "<time stamp> <text>", the text matching `textRegex`.
  bool HasLogLine(LogLevel level, const std::string& textRegex) const {
    for (const auto& line : LogLines(level))
      if (IsLogLine(line, " " + textRegex))
        return true;
    return false;
  }
  // The task ended once, with the OK line (or the error line when `ok` is false) as its
  // last log line.
  void ExpectEnded(bool ok) const {
    EXPECT_EQ(sink.Of(RecordingSink::Kind::kFinished).size(), 1u);
    const auto logs = sink.Of(RecordingSink::Kind::kLog);
    ASSERT_FALSE(logs.empty());
    const std::string& last = logs.back().texts.at(0);
    if (ok) {
      EXPECT_TRUE(IsLogLine(last, " lossless mp3 cutting status: OK, no errors occurred\\."))
          << last;
      EXPECT_EQ(task.State(), TaskState::kFinished);
    } else {
      EXPECT_TRUE(IsLogLine(last, " Task status: ERROR\\.")) << last;
      EXPECT_EQ(task.State(), TaskState::kFailed);
    }
  }

  // What the scan of an amplitude cut found; before the task, which its threads outlive.
  CAmplitudeScanResult scan;
  RecordingSink sink;
  CJobContext job;
  CConversionTask task;
};

// The source's bytes and facts, for taking pieces apart.
struct SourceLayout {
  explicit SourceLayout(const std::filesystem::path& file) : bytes(ReadFileBytes(file)) {
    CMPASource source(file.string());
    facts = GatherSourceFacts(source);
    // Values only from here on: the frames' stream pointer dies with `source`.
  }
  std::vector<std::uint8_t> Span(const CByteSpan& span) const {
    return {bytes.begin() + static_cast<std::ptrdiff_t>(span.offset),
            bytes.begin() + static_cast<std::ptrdiff_t>(span.End())};
  }
  // The source's audio frames, from the first audio frame to the end of the audio range.
  std::vector<std::uint8_t> Audio() const {
    return Span({facts.firstAudioFrame->offset, facts.audioEnd - facts.firstAudioFrame->offset});
  }

  std::vector<std::uint8_t> bytes;
  CSourceFacts facts;
};

struct PieceParts {
  std::vector<std::uint8_t> leading;   // the ID3v2 tag, when copied
  std::vector<std::uint8_t> vbrFrame;  // empty when the piece has none
  std::vector<std::uint8_t> audio;
  std::vector<std::uint8_t> trailing;  // MusicMatch, APE, Lyrics3, ID3v1
};

// Splits an output by what the cutter copies from `source` under `settings`, checking on
// the way that every tag is exactly the source's tag. `vbrFrameLength` is the length of
// the output's VBR frame (0: none).
inline PieceParts SplitPiece(const std::filesystem::path& output, const SourceLayout& source,
                             const CTaskSettings& settings, std::size_t vbrFrameLength) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(output);
  std::vector<std::uint8_t> leading, trailing;
  if (settings.copyId3v2 && source.facts.id3v2.IsPresent())
    leading = source.Span(source.facts.id3v2);
  auto appendTag = [&](const CByteSpan& tag, bool wanted) {
    if (wanted && tag.IsPresent()) {
      auto t = source.Span(tag);
      trailing.insert(trailing.end(), t.begin(), t.end());
    }
  };
  appendTag(source.facts.musicMatch, true);
  appendTag(source.facts.ape, settings.copyApe);
  appendTag(source.facts.lyrics3, settings.copyLyrics3);
  appendTag(source.facts.id3v1, settings.copyId3v1);

  PieceParts parts;
  const std::size_t fixed = leading.size() + vbrFrameLength + trailing.size();
  if (bytes.size() < fixed) {
    ADD_FAILURE() << output << " is shorter than its tags and VBR frame";
    return parts;
  }
  EXPECT_TRUE(std::equal(leading.begin(), leading.end(), bytes.begin())) << output;
  EXPECT_TRUE(std::equal(trailing.rbegin(), trailing.rend(), bytes.rbegin())) << output;
  auto at = bytes.begin() + static_cast<std::ptrdiff_t>(leading.size());
  parts.leading = leading;
  parts.vbrFrame.assign(at, at + static_cast<std::ptrdiff_t>(vbrFrameLength));
  at += static_cast<std::ptrdiff_t>(vbrFrameLength);
  parts.audio.assign(at, bytes.end() - static_cast<std::ptrdiff_t>(trailing.size()));
  parts.trailing = trailing;
  return parts;
}

// Samples per channel that libmpg123 decodes from `file`, with or without gapless trimming.
inline std::int64_t DecodedSamplesPerChannel(const std::filesystem::path& file, bool gapless) {
  EnsureMpg123Initialized();
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h)
    return -1;
  mpg123_param(h, gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  std::int64_t samples = -1;
  if (mpg123_open(h, file.c_str()) == MPG123_OK) {
    long rate = 0;
    int channels = 0, encoding = 0;
    std::vector<unsigned char> buffer(65536);
    std::int64_t bytes = 0;
    int result;
    do {
      std::size_t done = 0;
      result = mpg123_read(h, buffer.data(), buffer.size(), &done);
      bytes += static_cast<std::int64_t>(done);
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
    mpg123_getformat(h, &rate, &channels, &encoding);
    if (result == MPG123_DONE && channels > 0)
      samples = bytes / (channels * mpg123_encsize(encoding));
    mpg123_close(h);
  }
  mpg123_delete(h);
  return samples;
}

// Every sample libmpg123 decodes from `file` as interleaved signed 32-bit values, without
// gapless trimming (an info frame is skipped, as players do).
inline std::vector<std::int32_t> DecodeS32(const std::filesystem::path& file) {
  EnsureMpg123Initialized();
  std::vector<std::int32_t> samples;
  int error = 0;
  mpg123_handle* h = mpg123_new(nullptr, &error);
  if (!h)
    return samples;
  mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0);
  mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0);
  mpg123_format_none(h);
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(h, rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_32);
  if (mpg123_open(h, file.c_str()) == MPG123_OK) {
    std::vector<std::int32_t> buffer(16384);
    int result;
    do {
      std::size_t done = 0;
      result = mpg123_read(h, reinterpret_cast<unsigned char*>(buffer.data()),
                           buffer.size() * sizeof(std::int32_t), &done);
      samples.insert(samples.end(), buffer.begin(),
                     buffer.begin() + static_cast<std::ptrdiff_t>(done / sizeof(std::int32_t)));
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
    mpg123_close(h);
  }
  mpg123_delete(h);
  return samples;
}

inline std::vector<std::uint8_t> Concatenate(const std::vector<PieceParts>& pieces) {
  std::vector<std::uint8_t> all;
  for (const auto& p : pieces)
    all.insert(all.end(), p.audio.begin(), p.audio.end());
  return all;
}

}  // namespace sundrel::test
