// The amplitude scan inside a real cut task: decoder, analysis thread, cut marks and the
// frame walk that reads them, on generated albums of tones and digital silence.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/damaged_copies.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/cut_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CutRun;
using test::CutSetup;

constexpr double kFrameSeconds = 1152.0 / 44100.0;

// 28.5 s: 2.5 s of silence, a 4 s tone, 3 s of silence, three times over. The quiet runs
// are 2.5 s at the start, 5.5 s twice in the middle and 3 s at the end.
fs::path Album() {
  const fs::path wav = test::MakeWav(
      "album.wav", 44100, 2, {"synth", "4", "sine", "440", "pad", "2.5", "3", "repeat", "2"});
  return test::MakeEncoded("album.mp3", wav, "lame", {"-b", "128"});
}

fs::path QuietThroughout() {
  const fs::path wav = test::MakeWav("quiet.wav", 44100, 2, {"trim", "0", "5"});
  return test::MakeEncoded("quiet.mp3", wav, "lame", {"-b", "128"});
}

// Where each piece starts and how long it lasts, in seconds of the source's audio frames.
struct PieceTime {
  double start;
  double length;
};

std::vector<PieceTime> PieceTimes(const CutRun& run, const fs::path& source) {
  const test::SourceLayout layout(source);
  const auto audio = layout.Audio();
  std::vector<PieceTime> times;
  std::size_t searchFrom = 0;
  for (const auto& file : run.task.writtenFiles) {
    const auto parts =
        test::SplitPiece(file, layout, *run.job.settings, layout.facts.firstFrame->frameLength);
    // Each piece is one stretch of the source's audio, later than the one before.
    const auto at = std::search(audio.begin() + static_cast<std::ptrdiff_t>(searchFrom),
                                audio.end(), parts.audio.begin(), parts.audio.end());
    EXPECT_NE(at, audio.end()) << file << " is not a stretch of the source";
    if (at == audio.end())
      return times;
    searchFrom = static_cast<std::size_t>(at - audio.begin()) + parts.audio.size();
    // 128 kbit/s: 417.96 bytes per frame on average.
    const double bytesPerSecond = 128000.0 / 8;
    times.push_back({static_cast<double>(at - audio.begin()) / bytesPerSecond,
                     static_cast<double>(parts.audio.size()) / bytesPerSecond});
    const auto frames = test::Mpg123FrameCount(file);
    EXPECT_TRUE(frames);
    EXPECT_NEAR(frames.value_or(0) * kFrameSeconds, times.back().length, 0.03) << file;
  }
  return times;
}

TEST(AmplitudeCut, CutsAtTheEndOfEachQuietPassageOfTheAlbum) {
  const fs::path source = Album();
  test::TempDir dir;
  CutSetup setup(source, (dir.path() / "track [Section Number].mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);

  // Block k is audio frame k: the verdicts are those of the source's frames as a player
  // decodes them, one by one (the info frame is not among them).
  EXPECT_EQ(run.scan.silenceBlocks, 77);  // 2 s
  const auto decoded = test::DecodeS32(source);
  std::vector<std::uint8_t> verdicts;
  for (std::size_t at = 0; at < decoded.size(); at += 2304) {
    const std::size_t count = std::min<std::size_t>(2304, decoded.size() - at);
    verdicts.push_back(IsLoudLevel(BlockLevel(std::span(decoded.data() + at, count)), -25.0) ? 1
                                                                                             : 0);
  }
  EXPECT_EQ(run.scan.blockLoud, verdicts);
  EXPECT_EQ(run.scan.cutMarks.size(), verdicts.size());
  const auto times = PieceTimes(run, source);
  ASSERT_EQ(times.size(), 3u);
  const PieceTime expected[] = {{0, 12}, {12, 9.5}, {21.5, 7}};
  for (std::size_t i = 0; i < times.size(); ++i) {
    // The encoder shifts the audio by about a frame; its padding lengthens the last piece.
    EXPECT_NEAR(times[i].start, expected[i].start, 0.1) << i;
    EXPECT_NEAR(times[i].length, expected[i].length, 0.15) << i;
  }
  const test::SourceLayout layout(source);
  const auto pieces = [&] {
    std::vector<test::PieceParts> parts;
    for (const auto& file : run.task.writtenFiles)
      parts.push_back(
          test::SplitPiece(file, layout, setup.settings, layout.facts.firstFrame->frameLength));
    return parts;
  }();
  EXPECT_EQ(test::Concatenate(pieces), layout.Audio()) << "without DelSil nothing is dropped";
}

TEST(AmplitudeCut, GarbageInsideAQuietPassageLeavesItQuiet) {
  // 20 KiB of random bytes between two frames in the middle of the first 5.5 s passage:
  // a decoder that reads them as frames plays a burst of noise there.
  const fs::path clean = Album();
  test::TempDir dir;
  const fs::path damaged = dir / "damaged.mp3";
  test::WriteWithJunkBeforeFrame(clean, static_cast<int>(9.25 / kFrameSeconds), 20480, damaged);
  ASSERT_FALSE(HasFatalFailure());

  const auto cut = [&dir](const fs::path& source, const std::string& name) {
    fs::create_directories(dir / name);
    CutSetup setup(source, (dir / name / "track [Section Number].mp3").string());
    setup.amplitudeMode = true;
    setup.settings.cutMode = kCutByAmplitude;
    auto run = std::make_unique<CutRun>(setup);
    run->Run();
    return run;
  };
  const auto expected = cut(clean, "clean");
  const auto got = cut(damaged, "damaged");
  EXPECT_EQ(got->task.State(), TaskState::kFinished);
  EXPECT_TRUE(got->HasLogLine(
      LogLevel::kWarning, ".*damaged\\.mp3: 20480 bytes that are not audio frames left out .*"));

  // The same verdicts, block for block, so the same cut points and the same pieces.
  EXPECT_EQ(got->scan.blockLoud, expected->scan.blockLoud);
  EXPECT_EQ(got->scan.cutMarks, expected->scan.cutMarks);
  ASSERT_EQ(expected->task.writtenFiles.size(), 3u);
  ASSERT_EQ(got->task.writtenFiles.size(), expected->task.writtenFiles.size());
  for (std::size_t i = 0; i < expected->task.writtenFiles.size(); ++i)
    EXPECT_EQ(test::ReadFileBytes(got->task.writtenFiles[i]),
              test::ReadFileBytes(expected->task.writtenFiles[i]))
        << i;
}

TEST(AmplitudeCut, DeletingSilenceLeavesOnlyTheTones) {
  const fs::path source = Album();
  test::TempDir dir;
  CutSetup setup(source, (dir.path() / "tone [Section Number].mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  setup.settings.deleteSilence = true;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  const auto times = PieceTimes(run, source);
  ASSERT_EQ(times.size(), 3u);
  const double starts[] = {2.5, 12, 21.5};
  for (std::size_t i = 0; i < times.size(); ++i) {
    EXPECT_NEAR(times[i].start, starts[i], 0.1) << i;
    EXPECT_NEAR(times[i].length, 4.0, 0.1) << i;
  }
  // Every frame left in a piece is loud, and every quiet run was dropped whole.
  std::int64_t dropped = 0;
  for (std::size_t k = 0; k < run.scan.cutMarks.size(); ++k) {
    if (run.scan.cutMarks[k] == kDropFrame) {
      ++dropped;
      EXPECT_EQ(run.scan.blockLoud[k], 0) << k;
    }
  }
  EXPECT_NEAR(dropped * kFrameSeconds, 2.5 + 5.5 + 5.5 + 3, 0.2);
}

TEST(AmplitudeCut, StopWarnsWhenThereIsNothingToCut) {
  struct Case {
    const char* what;
    fs::path source;
    bool stop;
    bool delSil;
    const char* warning;  // nullptr: no warning, the task goes on
    std::size_t files;
  };
  const Case cases[] = {
      {"quiet throughout", QuietThroughout(), true, false,
       "Scanning result: no need to cut, the amplitude of the whole file is below -25\\.00 dB\\.",
       0},
      {"no quiet passage", test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), true, false,
       "Scanning result: no cutting point, no silent section detected\\.", 0},
      {"no quiet passage, Stop off: one piece",
       test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), false, false, nullptr, 1},
      {"quiet throughout, Stop off: one piece", QuietThroughout(), false, false, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    CutSetup setup(c.source, (dir.path() / "p [Section Number].mp3").string());
    setup.amplitudeMode = true;
    setup.settings.cutMode = kCutByAmplitude;
    setup.settings.stopIfNoCutPoint = c.stop;
    setup.settings.deleteSilence = c.delSil;
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(c.warning == nullptr);
    if (c.warning) {
      EXPECT_TRUE(run.HasLogLine(LogLevel::kWarning, c.warning));
    }
    EXPECT_EQ(run.task.writtenFiles.size(), c.files);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()),
              static_cast<std::ptrdiff_t>(c.files));
  }
}

TEST(AmplitudeCut, AllFramesDeletedWritesNoFileAndSaysSo) {
  test::TempDir dir;
  CutSetup setup(QuietThroughout(), (dir.path() / "p.mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  setup.settings.stopIfNoCutPoint = false;
  setup.settings.deleteSilence = true;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  EXPECT_TRUE(run.HasLogLine(LogLevel::kWarning,
                             "No audio frames left to cut in .*quiet\\.mp3, no file written\\."));
  EXPECT_TRUE(run.task.writtenFiles.empty());
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(AmplitudeCut, ASectionIsScannedFromItsOwnFirstFrame) {
  // The section starts 3 s in (inside the first tone) and lasts 12 s: it holds one whole
  // quiet passage, which ends at 12 s.
  const fs::path source = Album();
  test::TempDir dir;
  CutSetup setup(source, (dir.path() / "s [Section Number].mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  const std::int64_t frame = 1152 * 2;
  setup.startSample = static_cast<std::int64_t>(3.0 / kFrameSeconds) * frame;
  setup.lengthSamples = static_cast<std::int64_t>(12.0 / kFrameSeconds) * frame;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  const auto limit = *SectionFramesOf(setup.startSample, setup.lengthSamples, 2, 1152).count;
  EXPECT_EQ(static_cast<std::int64_t>(run.scan.cutMarks.size()), limit);
  const auto times = PieceTimes(run, source);
  ASSERT_EQ(times.size(), 2u);
  EXPECT_NEAR(times[0].start, 3.0, 0.1);
  EXPECT_NEAR(times[1].start, 12.0, 0.1);
  EXPECT_NEAR(times[0].length + times[1].length, limit * kFrameSeconds, 0.03);
}

TEST(AmplitudeCut, CancelWhileTheAnalysisIsPausedEndsWithErrorAndLeavesTheSource) {
  test::TempDir dir;
  const fs::path source = dir / "album.mp3";
  fs::copy_file(Album(), source);
  const auto before = test::ReadFileBytes(source);
  CutSetup setup(source, (dir.path() / "out [Section Number].mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  CutRun run(setup);
  run.job.paused = true;  // the analysis holds still: the cancel lands during the scan
  run.Start();
  while (run.sink.Of(test::RecordingSink::Kind::kCell).size() < 2)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_EQ(run.task.State(), TaskState::kRunning);
  run.task.state.exchange(TaskState::kFailed);
  run.Wait();
  run.ExpectEnded(false);
  EXPECT_TRUE(run.task.writtenFiles.empty());
  EXPECT_EQ(test::ReadFileBytes(source), before);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(AmplitudeCut, AFormatTheDecoderRefusesFailsTheTask) {
  test::TempDir dir;
  // A format the decoder refuses: the task's rate is not the file's.
  CutSetup setup(Album(), (dir.path() / "x.mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  CutRun run(setup);
  run.task.sampleRate = 12345;
  run.task.outputSampleRate = 12345;
  run.Run();
  run.ExpectEnded(false);
  EXPECT_TRUE(run.HasLogLine(LogLevel::kError, "Invalid Format!"));
  EXPECT_TRUE(run.task.writtenFiles.empty());
}

}  // namespace
}  // namespace sundrel
