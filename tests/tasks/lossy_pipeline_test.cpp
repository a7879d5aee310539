// The lossy join end to end: decode, convert, encode through the real `lame`, and the
// pipeline's behaviour with fake encoders put first on PATH.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>

#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/lossy_pipeline.h"
#include "tests/support/mpg123_oracle.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::DecodeWithMpg123;
using test::LossyJob;
using test::LossySource;
using test::ScopedPathPrefix;
using test::TempDir;
using test::WriteScript;

// Regular expressions for IsTaskLine, hence the escaped dot.
constexpr const char* kOkLine = "Task status: OK, no errors occurred\\.";
constexpr const char* kErrorLine = "Task status: ERROR\\.";

// An encoder that writes the stream it is given to the output file named last.
constexpr const char* kCaptureEncoder = "for last; do :; done\ncat > \"$last\"";

// Puts a backslash before each regex metacharacter so a path can sit inside an expected pattern,
// e.g. "/t/a.mp3" becomes "/t/a\.mp3".
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c))
      out += '\\';
    out += c;
  }
  return out;
}

// Per-channel frame count of the reference decoding.
std::int64_t FramesOf(const fs::path& source) {
  const auto decoded = DecodeWithMpg123(source);
  EXPECT_TRUE(decoded.ok) << source;
  return static_cast<std::int64_t>(decoded.samples.size()) / decoded.channels;
}

// ---- With the real encoder ----

struct JoinCase {
  const char* name;
  struct Source {
    int rate, channels;
  };
  std::vector<Source> sources;
  int outRate, outChannels;
  // Seconds of silence between sources, not after the last one.
  std::uint32_t silenceSeconds;
  bool builderSaysNoConversion;  // needsConversion left off although the formats differ
};

class LossyJoinEndToEnd : public ::testing::TestWithParam<JoinCase> {};

TEST_P(LossyJoinEndToEnd, OutputHasTheFormatLengthAndSharedTags) {
  const JoinCase& c = GetParam();
  TempDir dir;
  LossyJob run;
  double expectedFrames = 0;
  for (std::size_t i = 0; i < c.sources.size(); ++i) {
    // Source i lasts 2 + i seconds, so the sources differ in length.
    const auto path = LossySource(c.sources[i].rate, c.sources[i].channels, 2 + int(i));
    run.AddSource(path, c.sources[i].rate, c.sources[i].channels);
    // Each source's decoded length is rescaled to the output rate. For example, 48000 Hz frames ×
    // 44100/48000, plus silence between sources.
    expectedFrames += double(FramesOf(path)) * c.outRate / c.sources[i].rate;
    if (i + 1 < c.sources.size())
      expectedFrames += double(c.silenceSeconds) * c.outRate;
  }
  const std::string output = (dir / "joined.mp3").string();
  run.SetOutput(output, c.outRate, c.outChannels);
  if (c.builderSaysNoConversion)
    run.task.needsConversion = false;
  run.settings->joinSilenceSeconds = c.silenceSeconds;
  run.settings->writeCueSheet = true;
  // Quotes, non-ASCII letters, ';' and $() must reach the ID3v2 frames unchanged.
  run.task.outputTags = {
      {"ARTIST", "Sigur Rós \"Ágætis\""}, {"ALBUM", "Byrjun; $(x)"}, {"GENRE", "Post-Rock"}};
  run.Run();

  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kOkLine)) << run.AllLogs();
  EXPECT_EQ(run.ClosingLines(), 1);
  EXPECT_EQ(run.FinishedReports(), 1u);
  // Only the final name is recorded, not any temporary file.
  EXPECT_EQ(run.task.writtenFiles, std::vector<std::string>{output});
  EXPECT_TRUE(test::NoChildLeft());

  const auto decoded = DecodeWithMpg123(output);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.rate, c.outRate);
  EXPECT_EQ(decoded.channels, c.outChannels);
  const double frames = double(decoded.samples.size()) / decoded.channels;
  // Allows one MP3 frame of 1152 samples per source.
  EXPECT_NEAR(frames, expectedFrames, 1152.0 * double(c.sources.size()));
  // processedSamples counts interleaved samples sent to the encoder, so it must be whole frames.
  EXPECT_EQ(run.task.processedSamples.load() % c.outChannels, 0);

  // The count check turns a missing frame into a failed comparison instead of a thrown at().
  EXPECT_EQ(decoded.id3v2.count("TPE1") ? decoded.id3v2.at("TPE1") : "", "Sigur Rós \"Ágætis\"");
  EXPECT_EQ(decoded.id3v2.count("TALB") ? decoded.id3v2.at("TALB") : "", "Byrjun; $(x)");
  EXPECT_EQ(decoded.id3v2.count("TCON") ? decoded.id3v2.at("TCON") : "", "Post-Rock");
  // The play length is the real one, not the encoder's "unknown" marker.
  ASSERT_TRUE(decoded.id3v2.count("TLEN"));
  // Samples to frames to milliseconds. For example, 176400 stereo samples at 44100 Hz are 88200
  // frames, which is 2000 ms.
  const double sentMs =
      double(run.task.processedSamples.load()) / c.outChannels * 1000.0 / c.outRate;
  EXPECT_NEAR(std::stod(decoded.id3v2.at("TLEN")), sentMs, 1.0);

  const auto cue = test::ReadFileBytes(dir / "joined.cue");
  const std::string cueText(cue.begin(), cue.end());
  // The cue sheet names the output by its file name alone.
  EXPECT_NE(cueText.find("FILE \"joined.mp3\""), std::string::npos) << cueText;
}

// conversion_forced leaves needsConversion off for three differing formats and still expects a
// correct join. The lambda makes the case names the test names.
INSTANTIATE_TEST_SUITE_P(
    Sources, LossyJoinEndToEnd,
    ::testing::Values(
        JoinCase{"mixed_rates_with_silence", {{44100, 2}, {48000, 2}}, 44100, 2, 1, false},
        JoinCase{"mono_and_stereo", {{44100, 1}, {44100, 2}}, 44100, 2, 0, false},
        JoinCase{"same_format_no_converter", {{44100, 2}, {44100, 2}}, 44100, 2, 0, false},
        JoinCase{"to_mono_output", {{44100, 2}, {48000, 2}}, 44100, 1, 0, false},
        JoinCase{"conversion_forced", {{22050, 1}, {44100, 2}, {48000, 2}}, 44100, 2, 1, true}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- The stream the encoder receives (a capturing fake encoder) ----

std::vector<std::int32_t> CapturedSamples(const std::vector<std::uint8_t>& stream) {
  // Skips the 44-byte WAV header and reads the rest as 32-bit samples in host byte order.
  std::vector<std::int32_t> samples((stream.size() - 44) / 4);
  std::memcpy(samples.data(), stream.data() + 44, samples.size() * 4);
  return samples;
}

// Little-endian 32-bit read at a byte offset.
std::uint32_t Le32(const std::vector<std::uint8_t>& b, std::size_t at) {
  return std::uint32_t(b[at]) | std::uint32_t(b[at + 1]) << 8 | std::uint32_t(b[at + 2]) << 16 |
         std::uint32_t(b[at + 3]) << 24;
}

TEST(LossyJoinStream, SourcesFollowEachOtherWithSilenceBetween) {
  TempDir dir, bin;
  WriteScript(bin / "lame", kCaptureEncoder);
  const auto first = LossySource(44100, 2, 2);
  const auto second = LossySource(44100, 2, 3);
  LossyJob run;
  run.AddSource(first, 44100, 2);
  run.AddSource(second, 44100, 2);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  run.settings->joinSilenceSeconds = 1;
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kOkLine)) << run.AllLogs();

  const auto stream = test::ReadFileBytes(dir / "out.mp3");
  ASSERT_GE(stream.size(), 44u);
  EXPECT_EQ(std::string(stream.begin(), stream.begin() + 4), "RIFF");
  EXPECT_EQ(Le32(stream, 4), 35u) << "unknown length: 0xFFFFFFFF + 36 modulo 2^32";
  // Standard WAV header offsets: 24 is the sample rate, 22 the channel count, 34 the bits per
  // sample, and 40 the data size, marked unknown.
  EXPECT_EQ(Le32(stream, 24), 44100u);
  EXPECT_EQ(stream[22], 2);
  EXPECT_EQ(stream[34], 32);
  EXPECT_EQ(Le32(stream, 40), 0xFFFFFFFFu);

  auto expected = DecodeWithMpg123(first).samples;
  // 88200 zeros are one second of stereo at 44100 Hz.
  expected.insert(expected.end(), 88200, 0);
  const auto tail = DecodeWithMpg123(second).samples;
  expected.insert(expected.end(), tail.begin(), tail.end());
  const auto captured = CapturedSamples(stream);
  EXPECT_EQ(captured.size(), expected.size());
  // Same-format sources reach the encoder bit-exact with the reference decoder's output.
  EXPECT_TRUE(captured == expected) << "samples differ from the sources' own decoding";
  EXPECT_EQ(run.task.processedSamples.load(), static_cast<std::int64_t>(captured.size()));
}

TEST(LossyJoinStream, CueSheetPlacesEachTrackAfterTheSamplesWritten) {
  // Five sources given whole-frame lengths, as cue tracks are; the decoder trims each one's
  // encoder delay and padding, so the output holds fewer samples than the frames: with
  // INDEX times from whole frames the last track would start over a third of a second late.
  TempDir dir, bin;
  WriteScript(bin / "lame", kCaptureEncoder);
  LossyJob run;
  std::vector<std::int64_t> decoded;
  for (int seconds : {2, 3, 2, 3, 2}) {
    const auto source = LossySource(44100, 2, seconds);
    // Whole MP3 frames × 1152 samples × 2 channels, in interleaved samples.
    const std::uint64_t wholeFrames =
        static_cast<std::uint64_t>(*test::Mpg123FrameCount(source)) * 1152 * 2;
    run.AddSource(source, 44100, 2, 0, wholeFrames);
    decoded.push_back(static_cast<std::int64_t>(DecodeWithMpg123(source).samples.size()) / 2);
    // Confirms the premise: the trimmed decoding is shorter than the whole frames.
    ASSERT_LT(decoded.back() * 2, static_cast<std::int64_t>(wholeFrames));
  }
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  run.settings->joinSilenceSeconds = 1;
  run.settings->writeCueSheet = true;
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  ASSERT_TRUE(test::IsTaskLine(run.LastLog(), kOkLine)) << run.AllLogs();

  const auto cue = test::ReadFileBytes(dir / "out.cue");
  const std::string text(cue.begin(), cue.end());
  std::int64_t samples = 0;  // per channel, where the next track starts
  for (std::size_t i = 0; i < decoded.size(); ++i) {
    // Cue positions count 1/75 s frames. For example, 132300 samples per channel × 75 / 44100 =
    // 225 frames, i.e. 00:03:00.
    const auto frames = static_cast<std::uint64_t>(std::llround(samples * 75.0 / 44100));
    EXPECT_NE(text.find("INDEX 01 " + CuePosition(frames) + "\r\n"), std::string::npos)
        << "track " << i + 1 << "\n"
        << text;
    // Advances by the decoded track plus one second of silence per channel, not by the whole-frame
    // length passed in.
    samples += decoded[i] + 44100;  // and one second of silence
  }
}

TEST(LossyJoinStream, SectionIsSeekedAndLimited) {
  TempDir dir, bin;
  WriteScript(bin / "lame", kCaptureEncoder);
  const auto source = LossySource(44100, 2, 3);
  LossyJob run;
  // Start and length are in interleaved samples: skip 1 s of stereo, then take 0.5 s. The second
  // section takes the first 1000 samples.
  run.AddSource(source, 44100, 2, /*startSample=*/88200, /*lengthSamples=*/44100);
  run.AddSource(source, 44100, 2, 0, 1000);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  const auto whole = DecodeWithMpg123(source).samples;
  const auto captured = CapturedSamples(test::ReadFileBytes(dir / "out.mp3"));
  // 44100 from the first section plus 1000 from the second.
  ASSERT_EQ(captured.size(), 45100u);
  // Seeking decodes the frames before the section again, so the samples may differ in
  // their last bits from a decoding from the start.
  double worst = 0;
  for (std::size_t i = 0; i < 44100; ++i)
    worst = std::max(worst, std::abs(double(captured[i]) - double(whole[88200 + i])));
  EXPECT_LT(worst / 2147483648.0, 1e-4);
  // A section from the very start needs no seek, so it must match exactly.
  EXPECT_TRUE(std::equal(captured.begin() + 44100, captured.end(), whole.begin()));
}

// ---- The encoder's argument vector ----

TEST(LossyJoinEncoder, ArgumentsReachTheEncoderVerbatim) {
  TempDir dir, bin;
  // Writes each argument on its own line to the args file, then drains stdin.
  WriteScript(bin / "lame", "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" +
                                (dir / "args").string() + "\"\ncat > /dev/null");
  // Each of $(), backticks and "; touch" would create x, y or z if any shell interpreted the
  // artist.
  const std::string artist = "\"quotes\" $(touch " + (dir / "x").string() + ") `touch " +
                             (dir / "y").string() + "`; touch " + (dir / "z").string();
  LossyJob run;
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  const std::string output = (dir / "out put.mp3").string();
  run.SetOutput(output, 44100, 2);
  // Preset 40 gives "-V 4", mode 3 gives "-m j", and quality 5 gives "-q 5".
  run.settings->encoderPreset = 40;
  run.settings->encoderChannelMode = 3;
  run.settings->encoderQuality = 5;
  run.task.outputTags = {{"ARTIST", artist}, {"DATE", "2001"}, {"ALBUM ARTIST", "not passed"}};
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kOkLine)) << run.AllLogs();
  const auto args = test::ReadFileBytes(dir / "args");
  // The output argument is a hidden ".out put.mp3.sundrel-part" in the same folder, kept as one
  // argument despite the space. DATE becomes "--ty", and ALBUM ARTIST is dropped.
  EXPECT_EQ(std::string(args.begin(), args.end()),
            "--noreplaygain\n--quiet\n-S\n-q\n5\n-m\nj\n-V\n4\n--add-id3v2\n--ta\n" + artist +
                "\n--ty\n2001\n-\n" + (dir / ".out put.mp3.sundrel-part").string() + "\n");
  // The encoder wrote the temporary file, which then took the output's name.
  EXPECT_TRUE(fs::exists(output));
  // None of the three files exist, so no part of the artist ran as a command.
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_FALSE(fs::exists(dir / "y"));
  EXPECT_FALSE(fs::exists(dir / "z"));
}

// ---- Failures and cancellation ----

TEST(LossyJoinEncoder, EncoderThatDiesEarlyFailsTheWrite) {
  TempDir dir, bin;
  // Exits with status 3 without reading stdin.
  WriteScript(bin / "lame", "exit 3");
  LossyJob run;
  // More samples than the pipe can buffer, so a write must meet the closed end.
  run.AddSource(LossySource(44100, 2, 10), 44100, 2);
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  // The failed write is logged as a broken pipe. The task fails and leaves neither the output nor
  // an entry in writtenFiles.
  EXPECT_TRUE(run.HasLog(LogLevel::kError, "Error on writing stdin: Broken pipe")) << run.AllLogs();
  EXPECT_EQ(run.task.State(), TaskState::kFailed);
  EXPECT_FALSE(fs::exists(dir / "out.mp3")) << "a failed join leaves no output";
  EXPECT_TRUE(run.task.writtenFiles.empty());
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kErrorLine));
  EXPECT_EQ(run.ClosingLines(), 1);
  EXPECT_EQ(run.FinishedReports(), 1u);
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(LossyJoinEncoder, EncoderThatFailsAtTheEndIsAnError) {
  TempDir dir, bin;
  // Reads all input, then exits 1, so every write succeeds and only the exit status fails the
  // task.
  WriteScript(bin / "lame", "cat > /dev/null\nexit 1");
  LossyJob run;
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(run.HasLog(LogLevel::kError, "The encoder ended with an error: exit status 1"))
      << run.AllLogs();
  EXPECT_FALSE(fs::exists(dir / "out.mp3"));
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kErrorLine));
  EXPECT_EQ(run.ClosingLines(), 1);
}

TEST(LossyJoinEncoder, MissingEncoderEndsTheTaskWithoutHanging) {
  TempDir dir, emptyBin;
  LossyJob run;
  run.AddSource(LossySource(44100, 2, 10), 44100, 2);
  run.AddSource(LossySource(48000, 2, 2), 48000, 2);
  const std::string output = (dir / "out.mp3").string();
  run.SetOutput(output, 44100, 2);
  // With only set, the test expects the encoder's spawn to fail with "No such file or directory".
  ScopedPathPrefix path(emptyBin.path(), /*only=*/true);
  run.Run();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(
      run.HasLog(LogLevel::kError, "Error on creating child process: No such file or directory"))
      << run.AllLogs();
  // Escape, because the path is embedded in a regex pattern.
  EXPECT_TRUE(run.HasLog(LogLevel::kError, "An error occurred while encoding " + Escape(output)));
  EXPECT_FALSE(fs::exists(output)) << "no empty file is left for an encoder that never ran";
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kErrorLine));
  EXPECT_EQ(run.ClosingLines(), 1);
  EXPECT_EQ(run.FinishedReports(), 1u);
}

TEST(LossyJoinEncoder, CancelAndPauseMidEncode) {
  TempDir dir, bin;
  // Takes about 64 KiB every 50 ms until its input ends.
  WriteScript(
      bin / "lame",
      "while [ \"$(dd bs=65536 count=1 2>/dev/null | wc -c)\" -gt 0 ]; do sleep 0.05; done");
  // The slow reader keeps the pipe full, so the task is still running when the test pauses and
  // cancels it.
  LossyJob run;
  run.AddSource(LossySource(44100, 2, 10), 44100, 2);
  run.AddSource(LossySource(48000, 2, 10), 48000, 2);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  // The task is started with Start below, so the job gets the settings and the probe's decode body
  // here.
  run.job.settings = run.settings;
  run.job.bodies.lossyDecode = run.probe.Body();
  ScopedPathPrefix path(bin.path());
  run.task.Start();
  // Waits until samples reach the encoder, or until the task ends early, which the next assertion
  // catches.
  while (run.task.processedSamples.load() == 0 && run.task.IsRunning())
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(run.task.IsRunning());

  // After pausing, 300 ms lets in-flight writes finish; the count must then hold for another 300
  // ms.
  run.job.paused = true;
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto held = run.task.processedSamples.load();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(run.task.processedSamples.load(), held) << "the encoder feeds nothing while paused";

  TaskState running = TaskState::kRunning;
  // Cancels by moving the state from running to failed, and asserts the task was still running at
  // that moment.
  ASSERT_TRUE(run.task.state.compare_exchange_strong(running, TaskState::kFailed));
  // Waits up to 60 s for the single finished report before joining threads.
  ASSERT_TRUE(run.sink.WaitForFinished(1, std::chrono::seconds(60)));
  run.task.JoinThreads();
  EXPECT_FALSE(run.task.decodeThread.joinable());
  EXPECT_FALSE(run.task.convertThread.joinable());
  EXPECT_FALSE(run.task.encodeThread.joinable());
  // The probe confirms every stage ended.
  EXPECT_TRUE(run.probe.StagesDownAtEnd());
  EXPECT_TRUE(test::NoChildLeft());
  EXPECT_FALSE(fs::exists(dir / "out.mp3")) << "a cancelled join leaves no partial output";
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kErrorLine)) << run.AllLogs();
  EXPECT_EQ(run.ClosingLines(), 1);
  EXPECT_EQ(run.FinishedReports(), 1u);
}

struct FailureCase {
  const char* name;
  // Changes the prepared job before it runs.
  void (*arrange)(LossyJob& run, const TempDir& dir);
  // Regex patterns, where "<dir>" stands for the escaped temporary folder.
  std::vector<std::string> errorLines;  // in order, before the closing line
  // Whether the fake encoder's marker file should appear.
  bool encoderStarts;
};

class LossyJoinFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(LossyJoinFailures, FailWithTheirLinesAndOneEnd) {
  const FailureCase& c = GetParam();
  TempDir dir, bin;
  // Leaves a marker file to show it was started, then drains its input.
  WriteScript(bin / "lame", "touch \"" + (dir / "encoder-ran").string() + "\"\ncat > /dev/null");
  LossyJob run;
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.AddSource(LossySource(44100, 2, 2), 44100, 2);
  run.SetOutput((dir / "out.mp3").string(), 44100, 2);
  c.arrange(run, dir);
  // A file that already existed must survive unchanged; one the task made must be gone.
  const bool outputWasThere = fs::exists(dir / "out.mp3");
  ScopedPathPrefix path(bin.path());
  run.Run();

  ASSERT_TRUE(run.finished);
  std::vector<std::string> errors;
  for (const auto& e : run.Logs())
    if (e.level == LogLevel::kError)
      errors.push_back(e.texts.at(0));
  // One more than listed, because the closing ERROR line is also logged at error level.
  ASSERT_EQ(errors.size(), c.errorLines.size() + 1) << run.AllLogs();
  for (std::size_t i = 0; i < c.errorLines.size(); ++i) {
    std::string expected = c.errorLines[i];
    const auto at = expected.find("<dir>");
    // Puts the escaped temporary folder path in place of the five-character "<dir>".
    if (at != std::string::npos)
      expected.replace(at, 5, Escape(dir.path().string()));
    EXPECT_TRUE(test::IsTaskLine(errors[i], expected)) << errors[i] << " !~ " << expected;
  }
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kErrorLine));
  EXPECT_EQ(run.ClosingLines(), 1);
  EXPECT_EQ(run.FinishedReports(), 1u);
  EXPECT_EQ(fs::exists(dir / "encoder-ran"), c.encoderStarts);
  // A file the task did not make is left as it was; one it made is removed again.
  if (outputWasThere)
    EXPECT_EQ(test::ReadFileBytes(dir / "out.mp3"), (std::vector<std::uint8_t>{1, 2, 3}));
  else
    EXPECT_FALSE(fs::exists(dir / "out.mp3"));
  EXPECT_TRUE(test::NoChildLeft());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LossyJoinFailures,
    ::testing::Values(FailureCase{"source_cannot_be_opened",
                                  [](LossyJob& run, const TempDir& dir) {
                                    // A missing second source fails in decoding, yet the encoder
                                    // has already started.
                                    run.task.joinSources[1].path = (dir / "missing.mp3").string();
                                  },
                                  {"Trouble with mpg123: .+"},
                                  true},
                      FailureCase{"output_exists_stop_before_encoding",
                                  [](LossyJob& run, const TempDir& dir) {
                                    test::WriteFileBytes(dir / "out.mp3", {1, 2, 3});
                                    // Setting 2 stops the task before the encoder starts when the
                                    // output exists.
                                    run.settings->whenOutputExists = 2;
                                  },
                                  {"File already exists, force to stop: <dir>/out\\.mp3"},
                                  false},
                      FailureCase{"output_exists_stop_in_encode_task",
                                  [](LossyJob& run, const TempDir& dir) {
                                    test::WriteFileBytes(dir / "out.mp3", {1, 2, 3});
                                    run.settings->whenOutputExists = 2;
                                    // With joinUseDefaultName 0, the stop is also reported as an
                                    // encoding error.
                                    run.settings->joinUseDefaultName = 0;
                                  },
                                  {"File already exists, force to stop: <dir>/out\\.mp3",
                                   "An error occurred while encoding <dir>/out\\.mp3"},
                                  false},
                      FailureCase{"folder_cannot_be_created",
                                  [](LossyJob& run, const TempDir& dir) {
                                    test::WriteFileBytes(dir / "file", {1});
                                    // A folder under a regular file cannot be created, which gives
                                    // "Not a directory".
                                    run.task.outputPath =
                                        (dir / "file" / "sub" / "out.mp3").string();
                                  },
                                  {"Fail to create folder <dir>/file/sub: Not a directory",
                                   "An error occurred while encoding <dir>/file/sub/out\\.mp3"},
                                  false},
                      FailureCase{"job_no_longer_running",
                                  [](LossyJob& run, const TempDir&) { run.job.running = false; },
                                  {},
                                  true},
                      FailureCase{
                          "invalid_output_format",
                          [](LossyJob& run, const TempDir&) { run.task.outputChannels = 0; },
                          {"Invalid Format!"},
                          false}),
    [](const auto& info) { return std::string(info.param.name); });

struct RenameCase {
  const char* name;
  // Goes to joinUseDefaultName.
  int joiAskMe;
  // Goes to whenOutputExists.
  int fileExists;
  bool outputIsSource;
};

class LossyJoinRenames : public ::testing::TestWithParam<RenameCase> {};

// In every case the name is taken, so the output becomes "out (2).mp3". This holds even for
// setting 1 when the output is also a source, and the existing file stays byte for byte.
TEST_P(LossyJoinRenames, ExistingOutputOrSourceIsNeverOverwritten) {
  const RenameCase& c = GetParam();
  TempDir dir, bin;
  WriteScript(bin / "lame", kCaptureEncoder);
  const fs::path source = dir / "out.mp3";
  fs::copy_file(LossySource(44100, 2, 2), source);
  const auto before = test::ReadFileBytes(source);
  LossyJob run;
  run.AddSource(c.outputIsSource ? source : LossySource(44100, 2, 2), 44100, 2);
  run.AddSource(LossySource(44100, 2, 3), 44100, 2);
  run.SetOutput(source.string(), 44100, 2);  // the name is taken either way
  run.settings->joinUseDefaultName = static_cast<std::int16_t>(c.joiAskMe);
  run.settings->whenOutputExists = static_cast<std::int16_t>(c.fileExists);
  ScopedPathPrefix path(bin.path());
  run.Run();
  ASSERT_TRUE(run.finished);
  EXPECT_TRUE(test::IsTaskLine(run.LastLog(), kOkLine)) << run.AllLogs();
  EXPECT_EQ(run.task.outputPath, (dir / "out (2).mp3").string());
  EXPECT_EQ(run.task.writtenFiles, std::vector<std::string>{(dir / "out (2).mp3").string()});
  EXPECT_EQ(test::ReadFileBytes(source), before);
  // More than the 44-byte header, so sample data was written.
  EXPECT_GT(fs::file_size(dir / "out (2).mp3"), 44u);
}

INSTANTIATE_TEST_SUITE_P(Cases, LossyJoinRenames,
                         ::testing::Values(RenameCase{"fixed_name_rename", 1, 0, false},
                                           RenameCase{"asked_name_rename", 0, 0, false},
                                           RenameCase{"fixed_name_overwrite_source", 1, 1, true},
                                           RenameCase{"asked_name_overwrite_source", 0, 1, true}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sundrel
