// The lossless joiner's outputs, byte by byte and as a decoder hears them.
#include "engine/tasks/lossless_joiner.h"

#include <gtest/gtest.h>

#include <cmath>

#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/mpa/mpa_header.h"
#include "engine/tasks/crc16.h"
#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/output_verifier.h"
#include "engine/tasks/silent_frame.h"
#include "engine/tasks/vbr_frame_writer.h"
#include "tests/support/mpg123_decode.h"
#include "tests/tasks/join_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Fixture;

constexpr std::uint32_t kMpeg1L3Stereo = 36;  // where the Xing header sits

// A second CBR tone without an Info frame, compatible with Fixture::kMpeg1L3Cbr128NoTag.
fs::path OtherCbrTone() {
  const fs::path wav =
      test::MakeWav("square_44100_2.wav", 44100, 2, {"synth", "3", "square", "220", "vol", "0.3"});
  return test::MakeEncoded("square_notag.mp3", wav, "lame", {"-t", "-b", "128"});
}

std::uint64_t FrameCount(const Bytes& audio) {
  std::uint64_t frames = 0;
  for (std::size_t offset = 0; offset + 4 <= audio.size(); ++frames)
    offset += CMPAHeader(&audio[offset], "").frameLength();
  return frames;
}

TEST(LosslessJoin, ConstantBitrateSourcesGetAFreshInfoOrXingFrame) {
  const fs::path a = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const fs::path b = OtherCbrTone();
  const Bytes audioA = test::ReadFileBytes(a);
  const Bytes audioB = test::ReadFileBytes(b);

  for (std::uint32_t silenceSeconds : {0u, 2u}) {
    SCOPED_TRACE(silenceSeconds);
    test::TempDir dir;
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(a), test::JoinSource(b)};
    setup.outputPath = (dir / "joined.mp3").string();
    setup.settings.joinSilenceSeconds = silenceSeconds;
    setup.allConstantBitrate = true;
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(run.EndedOk());

    const Bytes out = test::ReadFileBytes(setup.outputPath);
    const CMPAHeader first(audioA.data(), "");
    const std::size_t t = 4 + first.sideInfoSize();
    // The first audio frame of the first source, made into the info frame: its header.
    ASSERT_TRUE(std::equal(audioA.begin(), audioA.begin() + 4, out.begin()));
    const std::size_t vbrLength = first.frameLength();
    EXPECT_EQ(std::string(out.begin() + t, out.begin() + t + 4), silenceSeconds ? "Xing" : "Info");
    EXPECT_EQ(test::ReadBE32(out, t + 4), 3u);

    // 44100 * 2 / 1152 + 0.5 = 77 silent frames, of the 32 kbit/s frame length, made from
    // the first source's first audio frame.
    const std::uint64_t silentFrames = silenceSeconds ? 77 : 0;
    const Bytes silentFrame =
        BuildSilentFrame(std::span(audioA.data(), first.frameLength()), first);
    ASSERT_FALSE(silentFrame.empty());
    Bytes silence;
    for (std::uint64_t i = 0; i < silentFrames; ++i)
      test::Append(silence, silentFrame);
    const CMPAHeader silent(silentFrame.data(), "");
    EXPECT_EQ(silent.bitrate, 32000);
    EXPECT_EQ(silentFrame.size(), silent.frameLength());
    Bytes expected(out.begin(), out.begin() + vbrLength);
    test::Append(expected, audioA);
    test::Append(expected, silence);
    test::Append(expected, audioB);
    EXPECT_TRUE(out == expected);

    EXPECT_EQ(test::ReadBE32(out, t + 8), FrameCount(audioA) + FrameCount(audioB) + silentFrames);
    EXPECT_EQ(test::ReadBE32(out, t + 12), audioA.size() + audioB.size() + silence.size());
    EXPECT_FALSE(VerifyOutput(setup.outputPath).error);
  }
}

TEST(LosslessJoin, XingFirstSourceDescribesTheJoinAndLaterInfoFramesAreDropped) {
  const fs::path a = test::GetFixture(Fixture::kMpeg1L3VbrStereo);
  const fs::path b = test::GetFixture(Fixture::kMpeg1L3Cbr128Stereo);
  const Bytes fileA = test::ReadFileBytes(a);
  const Bytes fileB = test::ReadFileBytes(b);
  const CVBRFrameCounts countsB = ReadVBRFrameCounts(
      Bytes(fileB.begin(), fileB.begin() + CMPAHeader(fileB.data(), "").frameLength()),
      VBRFrameKind::Xing, 36);
  ASSERT_TRUE(countsB.lameTag);

  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(a), test::JoinSource(b)};
  setup.outputPath = (dir / "joined.mp3").string();
  setup.settings.alwaysWriteVBRHeader = false;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk());

  const Bytes out = test::ReadFileBytes(setup.outputPath);
  const CMPAHeader header(fileA.data(), "");
  const std::size_t vbrLength = header.frameLength();
  Bytes expected(out.begin(), out.begin() + vbrLength);
  test::Append(expected, test::EncoderAudio(fileA));
  test::Append(expected, test::EncoderAudio(fileB));
  ASSERT_TRUE(out == expected);
  // The header of the copied frame is the first source's.
  EXPECT_TRUE(std::equal(fileA.begin(), fileA.begin() + kMpeg1L3Stereo, out.begin()));

  const Bytes frame(out.begin(), out.begin() + vbrLength);
  const CVBRFrameCounts counts = ReadVBRFrameCounts(frame, VBRFrameKind::Xing, kMpeg1L3Stereo);
  const std::uint64_t audioBytes = out.size() - vbrLength;
  const std::int64_t decoderFrames = *test::Mpg123FrameCount(a) + *test::Mpg123FrameCount(b);
  EXPECT_EQ(std::string(frame.begin() + 36, frame.begin() + 40), "Xing");
  ASSERT_TRUE(counts.frames && counts.bytes);
  EXPECT_EQ(std::int64_t{*counts.frames}, decoderFrames);
  EXPECT_EQ(std::uint64_t{*counts.bytes}, audioBytes);
  ASSERT_TRUE(counts.lameTag);
  EXPECT_EQ(std::size_t{counts.musicLength}, out.size());
  EXPECT_EQ(counts.encoderDelay, 576u);
  EXPECT_EQ(counts.encoderPadding, countsB.encoderPadding);
  EXPECT_FALSE(VerifyOutput(setup.outputPath).error);

  // A gapless decoder removes the first source's delay and the last source's padding.
  const test::DecodedAudio gapless = test::DecodeWithMpg123(setup.outputPath, true);
  ASSERT_TRUE(gapless.ok);
  EXPECT_EQ(gapless.SamplesPerChannel(),
            decoderFrames * 1152 - 576 - static_cast<std::int64_t>(countsB.encoderPadding));
}

TEST(LosslessJoin, VbriFirstSourceGetsTheTotals) {
  const fs::path a = test::CorpusDir() / "node-taglib-sharp/sample_props_vbri.mp3";
  const Bytes file = test::ReadFileBytes(a);
  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(a), test::JoinSource(a)};
  setup.outputPath = (dir / "joined.mp3").string();
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk());

  const Bytes out = test::ReadFileBytes(setup.outputPath);
  const std::size_t vbrLength = CMPAHeader(file.data(), "").frameLength();
  const Bytes audio(file.begin() + vbrLength, file.end());
  Bytes expected(file.begin(), file.begin() + vbrLength);
  test::Append(expected, audio);
  test::Append(expected, audio);
  ASSERT_EQ(out.size(), expected.size());
  const std::size_t s = 36;
  EXPECT_EQ(test::ReadBE32(out, s + 10), 2 * audio.size());
  EXPECT_EQ(test::ReadBE32(out, s + 14), 2 * FrameCount(audio));
  EXPECT_TRUE(std::equal(out.begin() + vbrLength, out.end(), expected.begin() + vbrLength));
  EXPECT_FALSE(VerifyOutput(setup.outputPath).error);
}

TEST(LosslessJoin, QuickModeWithoutLengthsCopiesToTheEndOfTheAudio) {
  const fs::path a = test::GetFixture(Fixture::kMpeg1L3VbrStereo);
  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(a, 0, 0), test::JoinSource(a, 0, 0)};
  setup.outputPath = (dir / "joined.mp3").string();
  // Quick mode joins whole files only, which reach the body without lengths (0); the body
  // never reads the join mode itself.
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk());
  const Bytes audio = test::EncoderAudio(test::ReadFileBytes(a));
  const Bytes out = test::ReadFileBytes(setup.outputPath);
  ASSERT_EQ(out.size(), 2 * audio.size() + (test::ReadFileBytes(a).size() - audio.size()));
  const COutputCheck check = VerifyOutput(setup.outputPath);
  EXPECT_FALSE(check.error);
  EXPECT_EQ(check.audioFrames, 2 * FrameCount(audio));
}

// A tag-bearing copy of an encoder's output: ID3v2, audio, APEv2 (with header), Lyrics3 v2
// and ID3v1, each filled with `mark` so that their origin shows.
struct TaggedFile {
  Bytes id3v2, audio, ape, lyrics3, id3v1;
  Bytes All() const {
    Bytes all = id3v2;
    for (const Bytes* part : {&audio, &ape, &lyrics3, &id3v1})
      test::Append(all, *part);
    return all;
  }
};

TaggedFile MakeTagged(const Bytes& audio, char mark) {
  TaggedFile file;
  file.audio = audio;
  file.id3v2 = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 20};
  file.id3v2.resize(30, static_cast<std::uint8_t>(mark));

  auto apeBlock = [&](bool header) {
    Bytes block = {'A', 'P', 'E',  'T',  'A', 'G',
                   'E', 'X', 0xD0, 0x07, 0,   0,
                   42,  0,   0,    0,    1,   0,
                   0,   0,   0,    0,    0,   static_cast<std::uint8_t>(header ? 0xA0 : 0x80)};
    block.resize(32, 0);
    return block;
  };
  file.ape = apeBlock(true);
  Bytes items(10, static_cast<std::uint8_t>(mark));
  test::Append(file.ape, items);
  test::Append(file.ape, apeBlock(false));

  const std::string lyrics = std::string("LYRICSBEGIN") + "IND00002" + mark + mark;
  char size[7];
  std::snprintf(size, sizeof size, "%06zu", lyrics.size());
  const std::string whole = lyrics + size + "LYRICS200";
  file.lyrics3.assign(whole.begin(), whole.end());

  file.id3v1 = {'T', 'A', 'G'};
  file.id3v1.resize(128, static_cast<std::uint8_t>(mark));
  return file;
}

TEST(LosslessJoin, TagsComeFromTheFirstSourceInTheirPlaces) {
  const Bytes audioA = test::ReadFileBytes(test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag));
  const Bytes audioB = test::ReadFileBytes(OtherCbrTone());
  const TaggedFile a = MakeTagged(audioA, 'a');
  const TaggedFile b = MakeTagged(audioB, 'b');
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.mp3", a.All());
  test::WriteFileBytes(dir / "b.mp3", b.All());

  struct Case {
    bool id3v2, ape, lyrics3, id3v1;
  } cases[] = {{true, true, true, true},
               {false, true, true, true},
               {true, false, false, false},
               {false, false, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.id3v2 << c.ape << c.lyrics3 << c.id3v1);
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(dir / "a.mp3"), test::JoinSource(dir / "b.mp3")};
    setup.outputPath = (dir / "out/joined.mp3").string();
    setup.settings.copyId3v2 = c.id3v2;
    setup.settings.copyApe = c.ape;
    setup.settings.copyLyrics3 = c.lyrics3;
    setup.settings.copyId3v1 = c.id3v1;
    setup.settings.whenOutputExists = 1;
    setup.allConstantBitrate = true;
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(run.EndedOk());

    const Bytes out = test::ReadFileBytes(setup.outputPath);
    Bytes expected = c.id3v2 ? a.id3v2 : Bytes{};
    const std::size_t vbrAt = expected.size();
    const std::size_t vbrLength = CMPAHeader(audioA.data(), "").frameLength();
    expected.insert(expected.end(), out.begin() + vbrAt, out.begin() + vbrAt + vbrLength);
    EXPECT_TRUE(std::equal(audioA.begin(), audioA.begin() + 4, out.begin() + vbrAt));
    test::Append(expected, audioA);
    test::Append(expected, audioB);
    if (c.ape)
      test::Append(expected, a.ape);
    if (c.lyrics3)
      test::Append(expected, a.lyrics3);
    if (c.id3v1)
      test::Append(expected, a.id3v1);
    EXPECT_TRUE(out == expected);
    EXPECT_FALSE(VerifyOutput(setup.outputPath).error);
  }
}

TEST(LosslessJoin, CueTrackSectionsMeetOnTheFrameGrid) {
  // Two tracks of one 6-second file: 0-2 s and 2 s to the end.
  const fs::path file = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const Bytes audio = test::ReadFileBytes(file);

  test::TempDir dir;
  test::JoinSetup setup;
  const std::uint64_t twoSeconds = 2 * 44100 * 2;
  setup.sources = {test::JoinSource(file, 0, twoSeconds), test::JoinSource(file, twoSeconds, 0)};
  setup.sources[0].title = "One";
  setup.sources[1].title = "Two";
  setup.outputPath = (dir / "tracks.mp3").string();
  setup.settings.alwaysWriteVBRHeader = false;
  setup.settings.writeCueSheet = true;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk());

  // 2 s is 76.5625 frames: both tracks meet at frame 77, so the join is the file again,
  // without a frame twice.
  EXPECT_TRUE(test::ReadFileBytes(setup.outputPath) == audio);

  const Bytes cue = test::ReadFileBytes(dir / "tracks.cue");
  const std::string text(cue.begin(), cue.end());
  EXPECT_NE(text.find("TITLE \"One\""), std::string::npos);
  EXPECT_NE(text.find("TITLE \"Two\""), std::string::npos);
  // Track 2 starts after the 77 frames of track 1: 2.0114 s, 150.9 CD frames.
  EXPECT_NE(text.find("INDEX 01 00:02:01"), std::string::npos) << text;
}

TEST(LosslessJoin, CueSheetFollowsTheFramesCopiedFromATruncatedSource) {
  // The first track says it runs a minute, but its file ends after six seconds: the second
  // track starts where the copied frames end, not a minute in (past the end of the output).
  const fs::path file = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const std::int64_t frames = *test::Mpg123FrameCount(file);
  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(file, 0, 60 * 44100 * 2), test::JoinSource(file)};
  setup.outputPath = (dir / "truncated.mp3").string();
  setup.settings.writeCueSheet = true;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk());
  const Bytes cue = test::ReadFileBytes(dir / "truncated.cue");
  const std::string text(cue.begin(), cue.end());
  const auto start = static_cast<std::uint64_t>(std::llround(frames * 1152 * 75 / 44100.0));
  EXPECT_NE(text.find("INDEX 01 " + CuePosition(start) + "\r\n"), std::string::npos) << text;
}

TEST(LosslessJoin, ASectionStartingInsideTheFirstFrameTakesThatFrame) {
  // As the cutter does: sample 200 lies in frame 0 of a file without a VBR frame, so the
  // section starts with frame 0 (a cue track at INDEX 01 00:00:01 loses nothing).
  const fs::path file = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const Bytes audio = test::ReadFileBytes(file);
  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(file, 200, 0), test::JoinSource(file)};
  setup.outputPath = (dir / "joined.mp3").string();
  setup.settings.alwaysWriteVBRHeader = false;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  ASSERT_TRUE(run.EndedOk()) << run.AllLogLines();
  Bytes expected = audio;
  expected.insert(expected.end(), audio.begin(), audio.end());
  EXPECT_TRUE(test::ReadFileBytes(setup.outputPath) == expected);
}

// An ID3v2.3 tag of one TLEN frame holding `text`.
Bytes TlenTag(const std::string& text) {
  Bytes frame = {'T', 'L', 'E', 'N', 0, 0, 0, static_cast<std::uint8_t>(text.size() + 1), 0, 0, 0};
  frame.insert(frame.end(), text.begin(), text.end());
  Bytes tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, static_cast<std::uint8_t>(frame.size())};
  test::Append(tag, frame);
  return tag;
}

// The TLEN text of the ID3v2.3 tag TlenTag made (at the start of `file`).
std::string TlenOf(const Bytes& file) {
  const std::size_t size = file[17];
  return std::string(file.begin() + 21, file.begin() + 20 + static_cast<std::ptrdiff_t>(size));
}

TEST(LosslessJoin, TheCopiedTlenBecomesTheJoinsLength) {
  const Bytes audio = test::ReadFileBytes(test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag));
  const std::uint64_t joinMs = 2 * FrameCount(audio) * 1152 * 1000 / 44100;
  const std::string digits = std::to_string(joinMs);
  // The first source's own length, as its tag says: one digit fewer than the join's.
  const std::string sourceMs = std::to_string(FrameCount(audio) * 1152 * 1000 / 44100);
  ASSERT_EQ(sourceMs.size() + 1, digits.size());

  struct Case {
    const char* name;
    std::string tlen;
    bool hook;
    std::string hookAnswer;
  } cases[] = {
      {"as many digits: in place", std::string(digits.size(), '9'), true, ""},
      {"more digits: the tag writer", sourceMs, true, ""},
      {"more digits, the tag writer fails", sourceMs, true, "no room"},
      {"more digits, no tag writer", sourceMs, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    Bytes source = TlenTag(c.tlen);
    test::Append(source, audio);
    test::WriteFileBytes(dir / "a.mp3", source);
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(dir / "a.mp3"), test::JoinSource(dir / "a.mp3")};
    setup.outputPath = (dir / "joined.mp3").string();
    test::JoinRun run(setup);
    std::vector<std::pair<std::uint64_t, bool>> calls;
    if (c.hook)
      run.task.retagOutput = [&](const std::string& path, std::uint64_t ms, bool stale) {
        // The join is retagged under its temporary name, before it takes its own.
        EXPECT_EQ(path, (dir / ".joined.mp3.sundrel-part").string());
        calls.emplace_back(ms, stale);
        return c.hookAnswer;
      };
    ASSERT_TRUE(run.Run());

    const bool fits = c.tlen.size() == digits.size();
    if (fits || c.hook) {
      EXPECT_EQ(calls.size(), fits ? 0u : 1u);
    }
    if (!calls.empty()) {
      EXPECT_EQ(calls[0], std::make_pair(joinMs, true));
    }
    if (!c.hookAnswer.empty()) {
      EXPECT_FALSE(run.EndedOk());
      EXPECT_TRUE(
          run.HasLog(LogLevel::kError, ".*Error writing the tags of .*joined\\.mp3: no room"));
      EXPECT_FALSE(fs::exists(setup.outputPath));
      continue;
    }
    const Bytes out = test::ReadFileBytes(setup.outputPath);
    if (fits) {
      EXPECT_TRUE(run.EndedOk());
      EXPECT_EQ(TlenOf(out), digits);
    } else if (!c.hook) {
      // Nothing can write the tag: the output keeps the source's TLEN, and says so.
      EXPECT_EQ(TlenOf(out), sourceMs);
      EXPECT_TRUE(run.HasLog(LogLevel::kWarning,
                             ".*The TLEN of .*joined\\.mp3 keeps the first "
                             "source's length"));
      EXPECT_TRUE(run.task.HasDeviations());
    } else {
      EXPECT_TRUE(run.EndedOk());
    }
  }
}

// Two seconds of a tone at `rate` Hz and `channels` channels, encoded by `program` with
// `args` (fixed settings, cached by `name`).
fs::path EncodedTone(const std::string& name, int rate, int channels, const std::string& program,
                     const std::vector<std::string>& args) {
  const fs::path wav =
      test::MakeWav("tone_" + std::to_string(rate) + "_" + std::to_string(channels) + ".wav", rate,
                    channels, {"synth", "2", "sine", "440"});
  return test::MakeEncoded(name, wav, program, args);
}

TEST(LosslessJoin, SilenceBetweenSourcesIsValidAndDecodesToDigitalSilence) {
  struct Case {
    const char* name;
    fs::path a, b;
  } cases[] = {
      {"MPEG-1 Layer III stereo", test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag), OtherCbrTone()},
      {"MPEG-1 Layer III stereo with CRC", test::GetFixture(Fixture::kMpeg1L3CrcStereo),
       test::GetFixture(Fixture::kMpeg1L3CrcStereo)},
      {"MPEG-1 Layer III mono with CRC",
       EncodedTone("l3_mono_crc.mp3", 44100, 1, "lame", {"-p", "-m", "m", "-b", "64"}),
       EncodedTone("l3_mono_crc.mp3", 44100, 1, "lame", {"-p", "-m", "m", "-b", "64"})},
      {"MPEG-2 Layer III mono, 22050 Hz, padded frames",
       test::GetFixture(Fixture::kMpeg2L3Cbr64Mono), test::GetFixture(Fixture::kMpeg2L3Cbr64Mono)},
      {"MPEG-2 Layer III stereo VBR", test::GetFixture(Fixture::kMpeg2L3VbrStereo),
       test::GetFixture(Fixture::kMpeg2L3VbrStereo)},
      {"MPEG-2.5 Layer III mono", test::GetFixture(Fixture::kMpeg25L3Cbr32Mono),
       test::GetFixture(Fixture::kMpeg25L3Cbr32Mono)},
      {"Layer II stereo", test::GetFixture(Fixture::kMpeg1L2Stereo),
       test::GetFixture(Fixture::kMpeg1L2Stereo)},
      {"Layer II mono", test::GetFixture(Fixture::kMpeg1L2Mono),
       test::GetFixture(Fixture::kMpeg1L2Mono)},
      {"Layer II stereo with CRC",
       EncodedTone("l2_crc.mp2", 44100, 2, "twolame", {"-p", "-b", "192"}),
       EncodedTone("l2_crc.mp2", 44100, 2, "twolame", {"-p", "-b", "192"})},
      {"MPEG-2 Layer II stereo", EncodedTone("l2_mpeg2.mp2", 24000, 2, "twolame", {"-b", "64"}),
       EncodedTone("l2_mpeg2.mp2", 24000, 2, "twolame", {"-b", "64"})},
      {"Layer I joint stereo with CRC", test::CorpusDir() / "minimp3/l1-fl2.bit",
       test::CorpusDir() / "minimp3/l1-fl2.bit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The sources are clean: whatever the decoders find is in what the join added.
    ASSERT_EQ(test::DecoderComplaints(c.a), "");
    ASSERT_EQ(test::DecoderComplaints(c.b), "");
    test::TempDir dir;
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(c.a), test::JoinSource(c.b)};
    setup.outputPath = (dir / "joined.mp3").string();
    setup.settings.joinSilenceSeconds = 1;
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(run.EndedOk()) << run.AllLogLines();

    const COutputCheck check = VerifyOutput(setup.outputPath);
    ASSERT_FALSE(check.error) << *check.error;
    const int spf = setup.sources[0].samplesPerFrame;
    const auto silentFrames =
        static_cast<std::int64_t>(setup.sources[0].sampleRate / static_cast<double>(spf) + 0.5);
    const std::int64_t framesA = *test::Mpg123FrameCount(c.a);
    const std::int64_t framesB = *test::Mpg123FrameCount(c.b);
    EXPECT_EQ(check.audioFrames, framesA + framesB + silentFrames);
    EXPECT_EQ(test::DecoderComplaints(setup.outputPath), "");

    const test::DecodedAudio audio = test::DecodeWithMpg123(setup.outputPath);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.frames, static_cast<std::int64_t>(check.audioFrames));
    EXPECT_EQ(audio.SamplesPerChannel(), static_cast<std::int64_t>(check.audioFrames) * spf);
    // Inside the silent frames every sample is zero, but for a margin on each side that the
    // decoder's filter delay and overlap (under 1152 samples) carry the music into; before
    // them the first source still sounds.
    const std::int64_t margin = 1 + 1024 / spf;
    const std::int64_t silenceStart = (framesA + margin) * spf * audio.channels;
    const std::int64_t silenceEnd = (framesA + silentFrames - 1) * spf * audio.channels;
    ASSERT_LT(silenceStart, silenceEnd);
    EXPECT_TRUE(std::all_of(audio.samples.begin() + silenceStart,
                            audio.samples.begin() + silenceEnd,
                            [](std::int16_t s) { return s == 0; }));
    const std::int64_t before = (framesA - 3) * spf * audio.channels;
    EXPECT_TRUE(std::any_of(audio.samples.begin() + before,
                            audio.samples.begin() + before + spf * audio.channels,
                            [](std::int16_t s) { return s != 0; }));
  }
}

}  // namespace
}  // namespace sundrel
