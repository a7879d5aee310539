// "Gapless": lossless Layer III pieces that overlap by a few source frames and carry LAME
// delay and padding, so that a gapless decoder plays them end to end exactly as it plays
// the source; the joiner leaves the overlap out again, whatever its own setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/tasks/gapless_join_trim.h"
#include "engine/tasks/gapless_leads.h"
#include "engine/tasks/output_verifier.h"
#include "engine/tasks/vbr_frame_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpg123_decode.h"
#include "tests/tasks/cut_test_support.h"
#include "tests/tasks/join_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CutRun;
using test::CutSetup;
using test::SourceLayout;

constexpr int kDecoderDelaySamples = 529;

// A stream to cut: a fixture or a corpus file, and whether it has a LAME tag of its own
// (a file without one is played from its first decoded sample on).
struct GaplessCase {
  std::string name;
  fs::path file;
  bool sourceHasLameTag = true;
  // MPEG-2 and 2.5: libmpg123 decodes a piece from 4 frames before its first output frame
  // on (its "preframes"), while it decodes the source from its start; its SIMD synthesis
  // rounds differently at another position of its 16-block ring, which advances by an
  // amount per one-granule frame that only lines up again every 4 frames. So the pieces
  // hold every sample in its place but a few differ by one step from the source's decode,
  // unless a piece starts at a frame number divisible by 4. MPEG-1 frames (two granules)
  // always line up.
  bool lastBitRounding = false;
};

std::vector<GaplessCase> LayerIIICases() {
  using test::Fixture;
  std::vector<GaplessCase> cases;
  for (Fixture f :
       {Fixture::kMpeg1L3Cbr128Stereo, Fixture::kMpeg1L3VbrStereo, Fixture::kMpeg1L3CrcStereo})
    cases.push_back({test::FixtureName(f), {}, true, false});
  for (Fixture f :
       {Fixture::kMpeg2L3Cbr64Mono, Fixture::kMpeg2L3VbrStereo, Fixture::kMpeg25L3Cbr32Mono})
    cases.push_back({test::FixtureName(f), {}, true, true});
  cases.push_back({test::FixtureName(Fixture::kMpeg1L3Cbr128NoTag), {}, false, false});
  cases.push_back({"tinytag/vbr44.mp3", test::CorpusDir() / "tinytag/vbr44.mp3", true, false});
  for (const char* corpus :
       {"tinytag/vbr8.mp3", "mutagen/silence-44-s-mpeg2.mp3", "mutagen/silence-44-s-mpeg25.mp3"})
    cases.push_back({corpus, test::CorpusDir() / corpus, true, true});
  return cases;
}

fs::path FileOf(const GaplessCase& c) {
  if (!c.file.empty())
    return c.file;
  for (test::Fixture f : test::AllFixtures())
    if (test::FixtureName(f) == c.name)
      return test::GetFixture(f);
  return {};
}

std::vector<std::int16_t> PiecesEndToEnd(const std::vector<std::string>& pieces) {
  std::vector<std::int16_t> all;
  for (const std::string& piece : pieces) {
    const test::DecodedAudio decoded = test::DecodeWithMpg123(piece, true);
    EXPECT_TRUE(decoded.ok) << piece;
    all.insert(all.end(), decoded.samples.begin(), decoded.samples.end());
  }
  return all;
}

// The first interleaved sample index at which `a` and `b` differ (or the shorter length).
std::size_t FirstDifference(const std::vector<std::int16_t>& a,
                            const std::vector<std::int16_t>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i)
    if (a[i] != b[i])
      return i;
  return n;
}

// The pieces' decode is the source's: same length, and bit for bit (or, where the
// decoder's rounding differs, no sample off by more than one step and few off at all).
void ExpectSameAudio(const std::vector<std::int16_t>& pieces,
                     const std::vector<std::int16_t>& source, bool lastBitRounding) {
  ASSERT_EQ(pieces.size(), source.size());
  if (!lastBitRounding) {
    EXPECT_EQ(FirstDifference(pieces, source), source.size())
        << "first wrong sample of " << source.size();
    return;
  }
  std::size_t differing = 0;
  for (std::size_t i = 0; i < source.size(); ++i) {
    const int difference = pieces[i] - source[i];
    ASSERT_LE(std::abs(difference), 1) << "sample " << i;
    differing += difference != 0;
  }
  EXPECT_LE(differing * 1000, source.size()) << differing << " samples differ by one step";
}

struct CutResult {
  std::vector<std::string> pieces;
  std::vector<std::string> warnings;
};

CutResult Cut(const fs::path& source, const test::TempDir& dir, const std::string& prefix,
              bool gapless, int mode, std::int64_t startSample = 0,
              std::int64_t lengthSamples = 0) {
  CutSetup setup(source, (dir.path() / (prefix + "[Section Number].mp3")).string());
  setup.settings.gapless = gapless;
  setup.settings.cutMode = static_cast<std::int16_t>(mode);
  setup.settings.pieceLengthMs = 1000;
  setup.settings.pieceCount = 3;
  // About three pieces by size, whatever the file's bitrate.
  setup.settings.pieceSizeMb = static_cast<double>(fs::file_size(source)) / 3.5 / 1048576.0;
  setup.startSample = startSample;
  setup.lengthSamples = lengthSamples;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  return {run.task.writtenFiles, run.LogLines(LogLevel::kWarning)};
}

class GaplessEveryStream : public ::testing::TestWithParam<GaplessCase> {};

// Without "Gapless" every boundary loses the decoder's delay (the piece's LAME tag says
// delay 0, padding 0) and the first frames after it decode from an empty bit reservoir;
// with it, the pieces end to end are the source's gapless decode, sample for sample.
TEST_P(GaplessEveryStream, PiecesPlayEndToEndExactlyAsTheSource) {
  const GaplessCase& c = GetParam();
  const fs::path source = FileOf(c);
  ASSERT_FALSE(source.empty());
  const test::DecodedAudio whole = test::DecodeWithMpg123(source, true);
  ASSERT_TRUE(whole.ok);
  std::vector<std::int16_t> expected = whole.samples;
  if (!c.sourceHasLameTag) {
    // A fresh LAME tag cannot say "no delay at all": the decoder's own 529 samples in front
    // of the first frame's audio are trimmed from the first piece.
    expected.erase(expected.begin(), expected.begin() + kDecoderDelaySamples * whole.channels);
  }

  for (int mode : {kCutByTime, kCutByCount, kCutBySize}) {
    SCOPED_TRACE(mode == kCutByTime ? "time" : mode == kCutByCount ? "count" : "size");
    test::TempDir dir;
    const CutResult gapless = Cut(source, dir, "g", true, mode);
    ASSERT_GE(gapless.pieces.size(), 2u);
    EXPECT_TRUE(gapless.warnings.empty()) << gapless.warnings.front();
    ExpectSameAudio(PiecesEndToEnd(gapless.pieces), expected, c.lastBitRounding);

    // The fault it mends: today's pieces of a LAME-tagged source lose 529 samples at every
    // boundary, and the first frames after each boundary decode without their reservoir.
    const CutResult plain = Cut(source, dir, "p", false, mode);
    ASSERT_EQ(plain.pieces.size(), gapless.pieces.size());
    const std::vector<std::int16_t> lossy = PiecesEndToEnd(plain.pieces);
    if (c.sourceHasLameTag) {
      EXPECT_EQ(lossy.size() + (plain.pieces.size() - 1) * kDecoderDelaySamples * whole.channels,
                whole.samples.size());
    }
    EXPECT_NE(lossy, whole.samples);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, GaplessEveryStream, ::testing::ValuesIn(LayerIIICases()),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// The LAME delay and padding in the VBR frame of `file` (no tag: empty).
std::optional<LameDelayPadding> LameValuesOf(const fs::path& file) {
  const SourceLayout layout(file);
  if (!layout.facts.HasVBRFrame())
    return std::nullopt;
  const auto frame = layout.Span(layout.facts.VBRFrame());
  const CVBRFrameCounts counts =
      ReadVBRFrameCounts(frame, layout.facts.vbrKind, layout.facts.vbrSignatureOffset);
  if (!counts.lameTag)
    return std::nullopt;
  return LameDelayPadding{counts.encoderDelay, counts.encoderPadding};
}

// Cut with "Gapless", then join the pieces, with or without "Gapless": the overlap is left
// out again, so the joined file holds the source's audio frames byte for byte and its LAME
// tag the source's delay and padding.
TEST_P(GaplessEveryStream, JoiningTheGaplessPiecesGivesBackTheSourceFrames) {
  const GaplessCase& c = GetParam();
  const fs::path source = FileOf(c);
  test::TempDir dir;
  const CutResult cut = Cut(source, dir, "g", true, kCutByTime);
  ASSERT_GE(cut.pieces.size(), 2u);
  const SourceLayout original(source);

  for (bool gapless : {false, true}) {
    SCOPED_TRACE(gapless ? "joined with Gapless" : "joined with default settings");
    test::JoinSetup setup;
    for (const std::string& piece : cut.pieces)
      setup.sources.push_back(test::JoinSource(piece));
    setup.outputPath = (dir.path() / (gapless ? "gapless.mp3" : "plain.mp3")).string();
    setup.settings.gapless = gapless;
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    ASSERT_TRUE(run.EndedOk()) << run.AllLogLines();

    const SourceLayout joined(setup.outputPath);
    EXPECT_TRUE(joined.Audio() == original.Audio()) << "the joined frames are not the source's";
    const auto lame = LameValuesOf(setup.outputPath);
    ASSERT_TRUE(lame);
    if (c.sourceHasLameTag)
      EXPECT_EQ(lame, LameValuesOf(source));
    else
      EXPECT_EQ(lame, (LameDelayPadding{0, 0}));
  }
}

// Ordinary encoder output keeps every frame in a join: LAME's delay of 576 samples is under
// one frame plus the decoder's 529 samples even where it fills a whole MPEG-2 frame, whose
// bit reservoir and overlap the next frame needs.
TEST(GaplessJoin, OrdinaryFilesKeepEveryFrame) {
  for (test::Fixture f : {test::Fixture::kMpeg1L3Cbr128Stereo, test::Fixture::kMpeg2L3Cbr64Mono,
                          test::Fixture::kMpeg2L3VbrStereo, test::Fixture::kMpeg25L3Cbr32Mono}) {
    SCOPED_TRACE(test::FixtureName(f));
    const fs::path source = test::GetFixture(f);
    const auto tag = LameValuesOf(source);
    ASSERT_TRUE(tag);
    ASSERT_EQ(tag->delay, 576u);
    const SourceLayout layout(source);
    std::vector<std::uint8_t> twice = layout.Audio();
    twice.insert(twice.end(), twice.begin(), twice.end());
    for (bool gapless : {false, true}) {
      SCOPED_TRACE(gapless ? "Gapless" : "default settings");
      test::TempDir dir;
      test::JoinSetup setup;
      setup.sources = {test::JoinSource(source), test::JoinSource(source)};
      setup.outputPath = (dir.path() / "joined.mp3").string();
      setup.settings.gapless = gapless;
      test::JoinRun run(setup);
      ASSERT_TRUE(run.Run());
      ASSERT_TRUE(run.EndedOk()) << run.AllLogLines();
      EXPECT_TRUE(SourceLayout(setup.outputPath).Audio() == twice);
    }
  }
}

// A section of the file: its first piece starts with lead-in frames from before the
// section, its last ends with a lead-out frame from after it, and the pieces play exactly
// that stretch of the source's decode.
TEST(GaplessCut, SectionPiecesPlayTheSectionOfTheSource) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3VbrStereo);
  const test::DecodedAudio whole = test::DecodeWithMpg123(source, true);
  ASSERT_TRUE(whole.ok);
  const auto tag = LameValuesOf(source);
  ASSERT_TRUE(tag);
  const int channels = whole.channels;
  const std::int64_t k = 50;  // the section starts 7 samples into audio frame k
  test::TempDir dir;
  const CutResult cut =
      Cut(source, dir, "s", true, kCutByTime, k * 1152 * channels + 7, 100 * 1152 * channels);
  ASSERT_GE(cut.pieces.size(), 2u);
  EXPECT_TRUE(cut.warnings.empty());
  const std::vector<std::int16_t> pieces = PiecesEndToEnd(cut.pieces);
  // The section's boundaries round to the nearest frame start, so its first audio frame is
  // k; the source's decode starts delay + 529 samples into its first frame.
  const std::int64_t start = (k * 1152 - tag->delay - kDecoderDelaySamples) * channels;
  ASSERT_LE(start + static_cast<std::int64_t>(pieces.size()),
            static_cast<std::int64_t>(whole.samples.size()));
  const std::vector<std::int16_t> expected(
      whole.samples.begin() + start,
      whole.samples.begin() + start + static_cast<std::ptrdiff_t>(pieces.size()));
  EXPECT_EQ(pieces.size() % (1152 * channels), 0u);
  EXPECT_EQ(FirstDifference(pieces, expected), expected.size());
}

// Where a piece cannot carry lead frames (here Layer II: no LAME tag exists for it), the
// cut is made as without the setting, byte for byte, and the log says so once.
TEST(GaplessCut, LayerIIIsCutAsBeforeWithOneLogLine) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L2Stereo);
  test::TempDir dir;
  const CutResult gapless = Cut(source, dir, "g", true, kCutByTime);
  const CutResult plain = Cut(source, dir, "p", false, kCutByTime);
  ASSERT_GE(gapless.pieces.size(), 2u);
  ASSERT_EQ(gapless.pieces.size(), plain.pieces.size());
  for (std::size_t i = 0; i < plain.pieces.size(); ++i)
    EXPECT_TRUE(test::ReadFileBytes(gapless.pieces[i]) == test::ReadFileBytes(plain.pieces[i]))
        << i;
  ASSERT_EQ(gapless.warnings.size(), 1u);
  EXPECT_NE(gapless.warnings[0].find("Gapless pieces not possible"), std::string::npos);
  EXPECT_NE(gapless.warnings[0].find("not Layer III"), std::string::npos);
  EXPECT_TRUE(plain.warnings.empty());
}

// The lead-in reaches back as far as the first frame's borrowed bytes, and those of the
// frames that settle the decoder before it, go; never before the source's first frame.
TEST(GaplessCut, LeadInCoversTheBorrowedBytesOfTheSettlingFrames) {
  // offset, length, borrowed, main data bytes
  std::vector<GaplessFrame> frames(10);
  for (std::size_t i = 0; i < frames.size(); ++i)
    frames[i] = {i * 100, 100, 0, 64};
  EXPECT_EQ(LeadInFrames(frames, 0, 2), 0u);
  EXPECT_EQ(LeadInFrames(frames, 1, 2), 1u);
  EXPECT_EQ(LeadInFrames(frames, 6, 2), 2u);  // nothing borrowed: the settling frames only
  frames[4].borrowed = 64;                    // the first settling frame borrows one frame
  EXPECT_EQ(LeadInFrames(frames, 6, 2), 3u);
  frames[4].borrowed = 65;  // one byte more: two frames
  EXPECT_EQ(LeadInFrames(frames, 6, 2), 4u);
  frames[6].borrowed = 64 * 2 + 64 * 3;  // the first frame itself reaches furthest
  EXPECT_EQ(LeadInFrames(frames, 6, 2), 5u);
  frames[6].borrowed = 511;  // more than the source holds before it: from its start
  EXPECT_EQ(LeadInFrames(frames, 6, 2), 6u);
}

// The output check knows the delay and padding each piece must carry.
TEST(GaplessCut, OutputCheckComparesTheLameDelayAndPadding) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  test::TempDir dir;
  const CutResult cut = Cut(source, dir, "g", true, kCutByTime);
  ASSERT_GE(cut.pieces.size(), 3u);
  const auto middle = LameValuesOf(cut.pieces[1]);
  ASSERT_TRUE(middle);
  EXPECT_EQ(middle->padding, 1152u + kDecoderDelaySamples);
  EXPECT_EQ((middle->delay + kDecoderDelaySamples) % 1152, 0u);
  EXPECT_FALSE(VerifyOutput(cut.pieces[1], 0, *middle).error);
  const auto wrongDelay = VerifyOutput(cut.pieces[1], 0, LameDelayPadding{0, middle->padding});
  ASSERT_TRUE(wrongDelay.error);
  EXPECT_NE(wrongDelay.error->find("encoder delay"), std::string::npos);
  EXPECT_TRUE(VerifyOutput(test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag), 0, *middle).error);
}

// Amplitude mode: without "DelSil" the pieces end to end are the source's decode; with it,
// each piece plays exactly the stretch of the source's decode its own frames cover.
TEST(GaplessCut, AmplitudePiecesPlayTheSourcesKeptRanges) {
  const fs::path wav = test::MakeWav(
      "album.wav", 44100, 2, {"synth", "4", "sine", "440", "pad", "2.5", "3", "repeat", "2"});
  const fs::path source = test::MakeEncoded("album.mp3", wav, "lame", {"-b", "128"});
  const test::DecodedAudio whole = test::DecodeWithMpg123(source, true);
  ASSERT_TRUE(whole.ok);
  const auto tag = LameValuesOf(source);
  ASSERT_TRUE(tag);
  for (bool delSil : {false, true}) {
    SCOPED_TRACE(delSil ? "DelSil" : "keep silence");
    test::TempDir dir;
    CutSetup setup(source, (dir.path() / "a[Section Number].mp3").string());
    setup.amplitudeMode = true;
    setup.settings.cutMode = kCutByAmplitude;
    setup.settings.deleteSilence = delSil;
    setup.settings.gapless = true;
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(true);
    EXPECT_TRUE(run.LogLines(LogLevel::kWarning).empty());
    ASSERT_EQ(run.task.writtenFiles.size(), 3u);
    if (!delSil) {
      ExpectSameAudio(PiecesEndToEnd(run.task.writtenFiles), whole.samples, false);
      continue;
    }
    for (const std::string& piece : run.task.writtenFiles) {
      const test::DecodedAudio decoded = test::DecodeWithMpg123(piece, true);
      ASSERT_TRUE(decoded.ok);
      ASSERT_FALSE(decoded.samples.empty());
      // The piece starts at a frame boundary of the source's decode.
      int matches = 0;
      for (std::int64_t frame = 1; frame * 1152 < whole.SamplesPerChannel(); ++frame) {
        const std::int64_t start = (frame * 1152 - tag->delay - kDecoderDelaySamples) * 2;
        if (start < 0 || start + static_cast<std::int64_t>(decoded.samples.size()) >
                             static_cast<std::int64_t>(whole.samples.size()))
          continue;
        matches += std::equal(decoded.samples.begin(), decoded.samples.end(),
                              whole.samples.begin() + start);
      }
      EXPECT_EQ(matches, 1) << piece;
    }
  }
}

}  // namespace
}  // namespace sundrel
