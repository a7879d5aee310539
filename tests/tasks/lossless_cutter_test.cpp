/*
 * Tests the lossless cutter end to end: each test builds a CutSetup from a fixture, a generated
 * file or a hand-assembled tagged file, runs a CutRun, and reads back run.task.writtenFiles.
 * Helpers split each written piece into leading tags, VBR frame, audio and trailing tags using the
 * source's SourceLayout, so the pieces' audio can be joined and compared byte for byte with the
 * source's audio. Each piece's VBR frame counts are checked against libmpg123's frame count of the
 * same file. Further groups cover piece lengths per mode, LAME tag fields and CRC, tag copying,
 * output names and collisions, sections, cleanup after failures and a corpus of damaged files.
 */
#include "engine/tasks/lossless_cutter.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/mpa/xing_header.h"
#include "engine/tasks/crc16.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/vbr_frame_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"
#include "tests/tasks/cut_test_support.h"
#include "tests/tasks/numbered_frames.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CutRun;
using test::CutSetup;
using test::NumberedFrames;
using test::PieceParts;
using test::SourceLayout;

// Where a fresh Xing/Info header sits in a frame: right after the side information, as
// LAME writes it.
std::uint32_t FreshSignatureOffset(const CMPAHeader& header) {
  // The 4 is the frame header; for an MPEG-1 stereo Layer III frame the side information is 32
  // bytes, so the signature sits at offset 36.
  return 4 + header.sideInfoSize();
}

// The length of the VBR frame the cutter puts in front of every piece of `source`: a copy of
// the source's, or a fresh one made from a Layer III audio frame.
std::size_t VBRFrameLength(const SourceLayout& source, const CTaskSettings& settings) {
  // The result is the byte count SplitPiece skips after the leading tags, so it must match the VBR
  // frame the cutter writes, or every piece's audio is read from the wrong offset.
  const CSourceFacts& f = source.facts;
  // A source VBR frame is copied as is, so its length is the source's first frame length.
  if (f.HasVBRFrame())
    return f.firstFrame->frameLength;
  if (settings.alwaysWriteVBRHeader && f.firstAudioFrame &&
      f.firstAudioFrame->header.layer == MpegLayer::kIII)
    return f.firstAudioFrame->frameLength;
  return 0;
}

// Only called for a non-empty VBR frame, which VBRFrameLength gives only when the source has a VBR
// frame or a first audio frame, so firstAudioFrame is set when the second branch dereferences it.
CVBRFrameCounts CountsOf(const PieceParts& piece, const SourceLayout& source) {
  const CSourceFacts& f = source.facts;
  // A copied frame is read with the source's own kind and signature offset.
  if (f.HasVBRFrame())
    return ReadVBRFrameCounts(piece.vbrFrame, f.vbrKind, f.vbrSignatureOffset);
  // A fresh frame is always read as Xing at the offset after the side information; the Info and
  // Xing cases share this layout.
  return ReadVBRFrameCounts(piece.vbrFrame, VBRFrameKind::Xing,
                            FreshSignatureOffset(f.firstAudioFrame->header));
}

// Pieces come back in the order the task wrote them, so index i matches writtenFiles[i] and
// section number i + 1.
std::vector<PieceParts> SplitAll(const CutRun& run, const SourceLayout& source,
                                 const CTaskSettings& settings) {
  std::vector<PieceParts> pieces;
  for (const auto& file : run.task.writtenFiles)
    pieces.push_back(test::SplitPiece(file, source, settings, VBRFrameLength(source, settings)));
  return pieces;
}

// Every piece carries a VBR frame with its own counts, and libmpg123 finds as many frames
// in the piece as the frame says.
void ExpectPiecesDescribeThemselves(const CutRun& run, const std::vector<PieceParts>& pieces,
                                    const SourceLayout& source) {
  // The split and the file list must be the same length, or the index-based checks below would
  // pair a piece with the wrong file.
  ASSERT_EQ(pieces.size(), run.task.writtenFiles.size());
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    const auto decoded = test::Mpg123FrameCount(run.task.writtenFiles[i]);
    ASSERT_TRUE(decoded) << run.task.writtenFiles[i];
    // Without a VBR frame there are no counts to check, but the decode above still must succeed.
    if (pieces[i].vbrFrame.empty())
      continue;
    const CVBRFrameCounts counts = CountsOf(pieces[i], source);
    // Both the frame count and the byte count must be present in the frame before they are
    // compared.
    ASSERT_TRUE(counts.frames && counts.bytes) << i;
    EXPECT_EQ(*counts.frames, *decoded) << "piece " << i + 1;
    // The byte count covers only the audio after the VBR frame, not the tags around it.
    EXPECT_EQ(*counts.bytes, pieces[i].audio.size()) << "piece " << i + 1;
  }
}

// Puts the name pattern in the temporary folder, where the cutter expands its section tokens.
std::string Pattern(const test::TempDir& dir, const std::string& name) {
  return (dir.path() / name).string();
}

// ---- Every kind of stream, time mode ----

class CutEveryFixture : public ::testing::TestWithParam<test::Fixture> {};

// Run once per fixture; one-second pieces give at least two pieces for every fixture.
TEST_P(CutEveryFixture, PiecesAreTheSourceFramesInOrderEachWithItsOwnCounts) {
  const fs::path source = test::GetFixture(GetParam());
  test::TempDir dir;
  CutSetup setup(source, Pattern(dir, "[Section Number] of [Section Count].mp3"));
  setup.settings.cutMode = kCutByTime;
  setup.settings.pieceLengthMs = 1000;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);

  const SourceLayout layout(source);
  const auto pieces = SplitAll(run, layout, setup.settings);
  ASSERT_GE(pieces.size(), 2u);
  // Concatenating the split pieces' audio must give the source's audio exactly: any frame dropped,
  // repeated or reordered changes the bytes.
  EXPECT_EQ(test::Concatenate(pieces), layout.Audio()) << "a frame was lost or doubled";
  ExpectPiecesDescribeThemselves(run, pieces, layout);

  // Piece k starts at the frame nearest to k seconds: every piece but the last holds the
  // frames up to the next one's start.
  const auto nearestFrame = [&](std::size_t seconds) {
    // Rounds to the nearest frame, half up. At 44100 Hz and 1152 samples per frame, 1 s is 38.28
    // frames, giving frame 38, and 2 s is 76.56, giving 77, so the second piece holds 39 frames.
    return static_cast<std::int64_t>(std::floor(
        static_cast<double>(seconds) * run.task.sampleRate / run.task.samplesPerFrame + 0.5));
  };
  // The last piece is skipped: it ends where the source ends, not at a rounded boundary.
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    EXPECT_EQ(test::Mpg123FrameCount(run.task.writtenFiles[i]),
              nearestFrame(i + 1) - nearestFrame(i))
        << i;
  }
  // "[Section Count]" is the same in every name, "[Section Number]" counts up.
  for (std::size_t i = 0; i < pieces.size(); ++i) {
    char name[64];
    // Both section tokens are expanded zero-padded to three digits by default, so piece 1 of 12 is
    // named "001 of 012.mp3".
    std::snprintf(name, sizeof name, "%03zu of %03zu.mp3", i + 1, pieces.size());
    EXPECT_EQ(fs::path(run.task.writtenFiles[i]).filename().string(), name);
  }
}

// The suffix keeps only letters and digits of the fixture name, as gtest parameter names require.
INSTANTIATE_TEST_SUITE_P(Streams, CutEveryFixture, ::testing::ValuesIn(test::AllFixtures()),
                         [](const auto& info) {
                           std::string name = test::FixtureName(info.param);
                           for (char& c : name)
                             c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// ---- Piece lengths by mode ----

TEST(LosslessCut, TimeAndCountModesOnAKnownFrameCount) {
  test::TempDir dir;
  // A generated file of exactly 5000 frames, so every expected frame count below can be computed
  // by hand.
  const fs::path source = NumberedFrames(dir / "frames.mp3", 5000);
  struct Case {
    const char* what;
    int mode;
    std::uint32_t length;
    int count;
    std::vector<std::int64_t> frames;
  };
  // The count case's third piece is 5000 - 3333 = 1667 frames; the time case's last is 5000 - 4594
  // = 406.
  const Case cases[] = {
      // One minute at 44100 Hz is 2296.875 frames: the pieces start at frames 0, 2297 and
      // 4594 (4593.75).
      {"time, one minute", kCutByTime, 60000, 2, {2297, 2297, 406}},
      // 5000 frames in three: they start at frames 0, 1667 (1666.67) and 3333 (3333.33).
      {"count, three pieces", kCutByCount, 60000, 3, {1667, 1666, 1667}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir out;
    CutSetup setup(source, Pattern(out, "p[Section Number].mp3"));
    setup.settings.cutMode = static_cast<std::int16_t>(c.mode);
    setup.settings.pieceLengthMs = c.length;
    setup.settings.pieceCount = static_cast<std::int16_t>(c.count);
    // Without a VBR frame each piece is audio frames only, so libmpg123's count is exactly the
    // piece's frames.
    setup.settings.alwaysWriteVBRHeader = false;
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(true);
    const SourceLayout layout(source);
    const auto pieces = SplitAll(run, layout, setup.settings);
    ASSERT_EQ(pieces.size(), c.frames.size());
    for (std::size_t i = 0; i < pieces.size(); ++i)
      EXPECT_EQ(test::Mpg123FrameCount(run.task.writtenFiles[i]), c.frames[i]) << i;
    EXPECT_EQ(test::Concatenate(pieces), layout.Audio());
  }
}

TEST(LosslessCut, SizeModePiecesEndJustAboveTheSize) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3VbrStereo);
  test::TempDir dir;
  CutSetup setup(source, Pattern(dir, "s[Section Number].mp3"));
  setup.settings.cutMode = kCutBySize;
  // A piece closes at the first frame that takes its audio past this size, so each full piece is
  // just over it.
  setup.settings.pieceSizeMb = 0.01;  // 10485.76 bytes
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  const SourceLayout layout(source);
  const auto pieces = SplitAll(run, layout, setup.settings);
  ASSERT_GE(pieces.size(), 3u);
  for (std::size_t i = 0; i + 1 < pieces.size(); ++i) {
    // Every piece but the last must exceed the size; the last one holds whatever remains and may
    // be smaller.
    EXPECT_GT(pieces[i].audio.size(), 10485u);
    // The upper bound allows two frames of at most 1441 bytes each beyond the size, as the
    // trailing comment says.
    EXPECT_LT(pieces[i].audio.size(), 10486u + 2 * 1441u);  // at most two more frames
  }
  EXPECT_EQ(test::Concatenate(pieces), layout.Audio());
  ExpectPiecesDescribeThemselves(run, pieces, layout);
}

TEST(LosslessCut, CountModeSplitsTheFramesTheWalkFound) {
  // The length the task was given is an estimate from the file list (here 60 % of the file,
  // as a first frame of a low bitrate would make it): the pieces still come out two.
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag);
  test::TempDir dir;
  CutSetup setup(source, Pattern(dir, "c[Section Number].mp3"));
  setup.settings.cutMode = kCutByCount;
  setup.settings.pieceCount = 2;
  CutRun run(setup);
  // The real frame count, taken before the estimate is lowered: the fixture's total divided by
  // 1152 samples per frame times 2.
  const std::int64_t frames = run.task.totalSamples / (1152 * 2);
  // Pieces must still be split from the frames the walk finds, not from this lowered estimate, or
  // the first piece would end too early.
  run.task.totalSamples = run.task.totalSamples * 6 / 10;
  run.Run();
  run.ExpectEnded(true);
  ASSERT_EQ(run.task.writtenFiles.size(), 2u);
  // The second piece starts at the frame nearest to half of them (a tie goes to the later).
  const std::int64_t first = (frames + 1) / 2;
  EXPECT_EQ(test::Mpg123FrameCount(run.task.writtenFiles[0]), first);
  EXPECT_EQ(test::Mpg123FrameCount(run.task.writtenFiles[1]), frames - first);
}

// ---- VBR frames ----

TEST(LosslessCut, XingFrameOfEachPieceKeepsDelayOnlyAtTheStartAndPaddingOnlyAtTheEnd) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3VbrStereo);
  test::TempDir dir;
  CutSetup setup(source, Pattern(dir, "v[Section Number].mp3"));
  setup.settings.cutMode = kCutByCount;
  setup.settings.pieceCount = 3;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);

  // The source's own Xing frame gives the delay and padding each piece is compared with.
  CMPASource original(source.string());
  const auto* xing = dynamic_cast<const CXINGHeader*>(original.GetVBRHeader());
  ASSERT_TRUE(xing && xing->lameTag && xing->HasToc());
  const std::uint32_t delay = xing->lameTag->GetEncoderDelay();
  const std::uint32_t padding = xing->lameTag->GetEncoderPadding();
  // Both must be non-zero, or the per-piece checks below could not tell kept values from zeroed
  // ones.
  ASSERT_GT(delay, 0u);
  ASSERT_GT(padding, 0u);

  const auto& files = run.task.writtenFiles;
  ASSERT_EQ(files.size(), 3u);
  for (std::size_t i = 0; i < files.size(); ++i) {
    CMPASource piece(files[i]);
    const auto* header = dynamic_cast<const CXINGHeader*>(piece.GetVBRHeader());
    ASSERT_TRUE(header && header->lameTag) << i;
    EXPECT_TRUE(header->HasToc());
    // Encoder delay is samples at the very start, so only the first piece keeps it; the others
    // start mid-stream with none.
    EXPECT_EQ(header->lameTag->GetEncoderDelay(), i == 0 ? delay : 0u) << i;
    // Padding is at the very end, so only the last piece keeps it.
    EXPECT_EQ(header->lameTag->GetEncoderPadding(), i + 1 == files.size() ? padding : 0u) << i;
    // The LAME tag's CRC covers the frame up to the CRC itself.
    const CSourceFacts facts = GatherSourceFacts(piece);
    // The CRC is the two bytes at TagCRCOffset, computed over the frame from its first byte up to
    // those bytes.
    const std::uint64_t crcAt = header->lameTag->TagCRCOffset();
    std::uint64_t offset = facts.firstFrame->offset;
    // Reads the frame from its start through both CRC bytes, so covered and covered + 1 index the
    // stored big-endian CRC.
    const std::uint8_t* bytes =
        piece.GetStream().ReadBytes(static_cast<std::uint32_t>(crcAt + 2 - offset), offset, false);
    const std::size_t covered = crcAt - facts.firstFrame->offset;
    EXPECT_EQ(LameCrc16(std::span(bytes, covered)), bytes[covered] << 8 | bytes[covered + 1]) << i;
  }
  const SourceLayout layout(source);
  const auto pieces = SplitAll(run, layout, setup.settings);
  EXPECT_EQ(test::Concatenate(pieces), layout.Audio());
  ExpectPiecesDescribeThemselves(run, pieces, layout);
  // Untrimmed, the pieces decode to exactly the source's samples.
  std::int64_t total = 0;
  // Decoding without trimming adds back each piece's delay and padding as plain samples, so piece
  // totals must equal the source's.
  for (const auto& f : files)
    total += test::DecodedSamplesPerChannel(f, false);
  EXPECT_EQ(total, test::DecodedSamplesPerChannel(source, false));
}

TEST(LosslessCut, SourceWithoutVBRFrameGetsAFreshOneOnlyWhenAsked) {
  // Plain frames, and CRC-protected ones (the fresh frame's CRC must be right for a
  // decoder to accept it).
  const fs::path wav =
      test::MakeWav("tone_44100_2.wav", 44100, 2, {"synth", "6", "sine", "300-1200", "vol", "0.5"});
  const fs::path sources[] = {
      test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag),
      test::MakeEncoded("mpeg1_l3_crc_notag.mp3", wav, "lame", {"-t", "-p", "-b", "160"})};
  struct Case {
    bool update;
    bool allCbr;
    const char* signature;  // nullptr: no VBR frame
  };
  // Update plus all-CBR gives an Info frame, update without CBR a Xing frame, and no update no VBR
  // frame at all.
  const Case cases[] = {{true, true, "Info"}, {true, false, "Xing"}, {false, true, nullptr}};
  for (const auto& source : sources) {
    for (const auto& c : cases) {
      SCOPED_TRACE(source.filename().string() + (c.signature ? c.signature : " none"));
      test::TempDir dir;
      CutSetup setup(source, Pattern(dir, "f[Section Number].mp3"));
      setup.allConstantBitrate = c.allCbr;
      setup.settings.cutMode = kCutByCount;
      setup.settings.pieceCount = 2;
      setup.settings.alwaysWriteVBRHeader = c.update;
      CutRun run(setup);
      run.Run();
      run.ExpectEnded(true);
      const SourceLayout layout(source);
      // Both sources must lack a VBR frame, or the pieces would copy the source's instead of
      // getting a fresh one.
      ASSERT_FALSE(layout.facts.HasVBRFrame());
      const auto pieces = SplitAll(run, layout, setup.settings);
      ASSERT_EQ(pieces.size(), 2u);
      EXPECT_EQ(test::Concatenate(pieces), layout.Audio());
      ExpectPiecesDescribeThemselves(run, pieces, layout);
      for (const auto& p : pieces) {
        if (!c.signature) {
          EXPECT_TRUE(p.vbrFrame.empty());
          continue;
        }
        // The fresh frame's signature sits where FreshSignatureOffset puts it; four bytes there
        // must read the expected signature.
        const std::size_t at = FreshSignatureOffset(layout.facts.firstAudioFrame->header);
        EXPECT_EQ(std::string(p.vbrFrame.begin() + at, p.vbrFrame.begin() + at + 4), c.signature);
      }
    }
  }
}

// ---- Tags ----

std::vector<std::uint8_t> Id3v2Tag() {
  // A 10-byte ID3v2.3 header declaring a 100-byte body, one 21-byte title frame, then zero padding
  // to 110 bytes in all.
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0, 0, 0, 0, 100};
  // The explicit length keeps the embedded zero bytes, which a plain string literal would stop at.
  test::Append(tag, std::string("TIT2\0\0\0\x0b\0\0\0whole album", 21));
  tag.resize(110, 0);
  return tag;
}
std::vector<std::uint8_t> Id3v1Tag() {
  // An ID3v1 tag is always 128 bytes: "TAG", the title, then spaces to fill.
  std::vector<std::uint8_t> tag = {'T', 'A', 'G'};
  test::Append(tag, std::string("Title of the whole source"));
  tag.resize(128, ' ');
  return tag;
}
std::vector<std::uint8_t> ApeTag() {
  std::vector<std::uint8_t> items;
  // Nineteen bytes of item data; the length is given because the literal holds zero bytes.
  test::Append(items, std::string("\x05\0\0\0\0\0\0\0Title\0Piece", 19));
  std::vector<std::uint8_t> tag = items;
  // The APE size field counts the items plus the 32-byte footer: 19 + 32 = 51.
  const std::uint32_t size = static_cast<std::uint32_t>(items.size() + 32);
  test::Append(tag, std::string("APETAGEX"));
  // Four little-endian 32-bit fields follow the 8-byte signature; with 8 reserved zero bytes after
  // them the footer is 8 + 16 + 8 = 32 bytes.
  for (std::uint32_t v : {2000u, size, 1u, 0u})
    for (int b = 0; b < 4; ++b)
      tag.push_back(static_cast<std::uint8_t>(v >> (8 * b)));
  tag.resize(tag.size() + 8, 0);
  return tag;
}
std::vector<std::uint8_t> Lyrics3Tag() {
  // The body is 34 characters, so the size field below reads "000034".
  const std::string body = "LYRICSBEGININD0000210LYR00005hello";
  char size[8];
  // Six digits plus the terminator need 7 bytes; the array has 8.
  std::snprintf(size, sizeof size, "%06zu", body.size());
  std::vector<std::uint8_t> tag;
  // The tag is the body, its six-digit size and the 9-byte end marker, 49 bytes in all.
  test::Append(tag, body + size + "LYRICS200");
  return tag;
}
// A MusicMatch 3.00 tag without images or header: 7868 bytes of metadata, the version
// block, the data offsets and the footer, 8192 bytes in all.
std::vector<std::uint8_t> MusicMatchTag() {
  std::vector<std::uint8_t> tag(8192, 'm');
  // 8192 - 48 - 20 - 256 = 7868: the version block starts right after the metadata.
  const std::size_t versionBlock = 8192 - 48 - 20 - 256;
  const std::string mark = "18273645";
  std::copy(mark.begin(), mark.end(), tag.begin() + static_cast<std::ptrdiff_t>(versionBlock));
  // 8192 - 48 - 20 = 8124: five 4-byte offsets fill the 20 bytes before the 48-byte footer.
  const std::size_t offsets = 8192 - 48 - 20;
  for (int field = 0; field < 5; ++field)
    for (int b = 0; b < 4; ++b)
      tag[offsets + field * 4 + b] = static_cast<std::uint8_t>(b == 0 ? 0x40 : 0);
  // 19 + 13 + 4 + 12 = 48 characters, exactly the footer copied to the last 48 bytes.
  const std::string footer =
      std::string("Brava Software Inc.") + std::string(13, ' ') + "3.00" + std::string(12, ' ');
  std::copy(footer.begin(), footer.end(), tag.end() - 48);
  return tag;
}

TEST(LosslessCut, EveryPieceGetsTheSourceTagsByteForByteInTheirPlaces) {
  test::TempDir dir;
  // ID3v2 | Info frame + audio | Lyrics3 | APE | MusicMatch | ID3v1: pieces put the trailing
  // tags in the order MusicMatch, APE, Lyrics3, ID3v1.
  std::vector<std::uint8_t> bytes = Id3v2Tag();
  test::Append(bytes, test::ReadFileBytes(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo)));
  test::Append(bytes, Lyrics3Tag());
  test::Append(bytes, ApeTag());
  test::Append(bytes, MusicMatchTag());
  test::Append(bytes, Id3v1Tag());
  const fs::path source = dir / "tagged.mp3";
  test::WriteFileBytes(source, bytes);

  const SourceLayout layout(source);
  // All five tags must be found in the source first, or the piece checks below would pass without
  // testing them.
  ASSERT_TRUE(layout.facts.id3v2.IsPresent() && layout.facts.id3v1.IsPresent() &&
              layout.facts.ape.IsPresent() && layout.facts.lyrics3.IsPresent() &&
              layout.facts.musicMatch.IsPresent());

  for (bool tagsOn : {true, false}) {
    SCOPED_TRACE(tagsOn ? "all tag settings on" : "all tag settings off");
    test::TempDir out;
    CutSetup setup(source, Pattern(out, "t[Section Number].mp3"));
    setup.settings.cutMode = kCutByCount;
    setup.settings.pieceCount = 2;
    // MusicMatch has no setting here: it is expected in every piece whether the others are on or
    // off.
    setup.settings.copyId3v1 = setup.settings.copyId3v2 = setup.settings.copyApe =
        setup.settings.copyLyrics3 = tagsOn;
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(true);
    const auto pieces = SplitAll(run, layout, setup.settings);
    ASSERT_EQ(pieces.size(), 2u);
    for (const auto& p : pieces) {
      // Trailing tags come out in the order MusicMatch, APE, Lyrics3, ID3v1, whatever their order
      // in the source.
      std::vector<std::uint8_t> expected = MusicMatchTag();
      if (tagsOn) {
        test::Append(expected, ApeTag());
        test::Append(expected, Lyrics3Tag());
        test::Append(expected, Id3v1Tag());
        EXPECT_EQ(p.leading, Id3v2Tag());
      } else {
        // With copying off, no ID3v2 tag leads the piece, though the MusicMatch tag still trails
        // it.
        EXPECT_TRUE(p.leading.empty());
      }
      EXPECT_EQ(p.trailing, expected);
    }
    EXPECT_EQ(test::Concatenate(pieces), layout.Audio());
    ExpectPiecesDescribeThemselves(run, pieces, layout);
  }
}

// ---- Names ----

TEST(LosslessCut, SectionTokensArePaddedToDigWidth) {
  test::TempDir dir;
  const fs::path source = NumberedFrames(dir / "frames.mp3", 1000);
  test::TempDir out;
  // Section tokens in a folder name too: each piece's folder is created.
  CutSetup setup(source, Pattern(out, "[Section Count]/n [Section Number]-[Section Count].mp3"));
  setup.settings.cutMode = kCutByCount;
  // 1000 / 12 is 83.33, so the pieces hold 83 or 84 frames.
  setup.settings.pieceCount = 12;  // twelve pieces of 83 or 84 frames
  setup.settings.numberDigits = 3;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  ASSERT_EQ(run.task.writtenFiles.size(), 12u);
  for (int i = 0; i < 12; ++i) {
    char name[64];
    // Twelve pieces with three digits give both the folder and the count as "012".
    std::snprintf(name, sizeof name, "012/n %03d-012.mp3", i + 1);
    EXPECT_EQ(run.task.writtenFiles[i], (out.path() / name).string());
  }
  // Widths outside 1 to 10 are kept inside.
  for (auto [width, expected] : {std::pair{0, "n 1-2.mp3"}, std::pair{-3, "n 1-2.mp3"}}) {
    test::TempDir other;
    CutSetup s(source, Pattern(other, "n [Section Number]-[Section Count].mp3"));
    s.settings.cutMode = kCutByCount;
    s.settings.pieceCount = 2;
    s.settings.numberDigits = static_cast<std::int16_t>(width);
    CutRun r(s);
    r.Run();
    ASSERT_FALSE(r.task.writtenFiles.empty());
    EXPECT_EQ(fs::path(r.task.writtenFiles[0]).filename().string(), expected);
  }
}

TEST(LosslessCut, FileExistsRenamesStopsOrOverwrites) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  struct Case {
    const char* what;
    int fileExists;
    std::vector<std::string> existing;
    const char* written;  // nullptr: the task stops
  };
  // Setting 0 renames, 1 overwrites, 2 stops; renaming counts up past every name already taken.
  const Case cases[] = {
      {"rename", 0, {"a.mp3"}, "a (2).mp3"},
      {"rename twice", 0, {"a.mp3", "a (2).mp3"}, "a (3).mp3"},
      {"overwrite", 1, {"a.mp3"}, "a.mp3"},
      {"stop", 2, {"a.mp3"}, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    for (const auto& name : c.existing)
      test::WriteFileBytes(dir / name, {'o', 'l', 'd'});
    CutSetup setup(source, Pattern(dir, "a.mp3"));
    // Without split by mode the whole source becomes one piece, so exactly one file is written
    // under the pattern's name.
    setup.splitByMode = false;
    setup.settings.whenOutputExists = static_cast<std::int16_t>(c.fileExists);
    CutRun run(setup);
    run.Run();
    if (!c.written) {
      run.ExpectEnded(false);
      EXPECT_TRUE(
          run.HasLogLine(LogLevel::kError, "File already exists, force to stop: .*/a\\.mp3"));
      // The row's Destination names the file that stopped the task, not a planned name.
      std::string destination;
      for (const auto& cell : run.sink.Of(test::RecordingSink::Kind::kCell))
        if (cell.column == kCellOutput)
          destination = cell.texts.front();
      EXPECT_EQ(destination, (dir / "a.mp3").string());
      EXPECT_TRUE(run.task.writtenFiles.empty());
      // The stopped task leaves the existing three-byte file untouched.
      EXPECT_EQ(test::ReadFileBytes(dir / "a.mp3").size(), 3u);
      continue;
    }
    run.ExpectEnded(true);
    ASSERT_EQ(run.task.writtenFiles.size(), 1u);
    EXPECT_EQ(run.task.writtenFiles[0], (dir / c.written).string());
    for (const auto& name : c.existing) {
      if (name != c.written) {
        // Every existing file not chosen as the output keeps its three bytes.
        EXPECT_EQ(test::ReadFileBytes(dir / name).size(), 3u) << name;
      }
    }
    // A single whole-file piece with the default settings is as long as the source.
    EXPECT_EQ(test::ReadFileBytes(dir / c.written).size(), fs::file_size(source));
  }
}

TEST(LosslessCut, PiecesWithTheSameNameNeverOverwriteEachOtherEvenWhenOverwriting) {
  // A pattern without the section number gives every piece one name; "overwrite" means
  // files that were there before the task, not the task's own earlier pieces.
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  test::TempDir dir;
  test::WriteFileBytes(dir / "same.mp3", {'o', 'l', 'd'});
  CutSetup setup(source, Pattern(dir, "same.mp3"));
  setup.settings.cutMode = kCutByCount;
  setup.settings.pieceCount = 3;
  // Overwrite replaces the old "same.mp3", but the task's second and third pieces still get
  // renamed.
  setup.settings.whenOutputExists = kFileExistsOverwrite;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  const std::vector<std::string> expected = {(dir / "same.mp3").string(),
                                             (dir / "same (2).mp3").string(),
                                             (dir / "same (3).mp3").string()};
  ASSERT_EQ(run.task.writtenFiles, expected);
  std::uintmax_t total = 0;
  for (const auto& file : expected)
    total += fs::file_size(file);
  // Three pieces, each with its own VBR frame and tags: more than the source's audio once.
  EXPECT_GT(total, fs::file_size(source));
}

TEST(LosslessCut, AnOutputNamedLikeTheSourceNeverOverwritesIt) {
  test::TempDir dir;
  const fs::path source = dir / "song.mp3";
  fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), source);
  const auto before = test::ReadFileBytes(source);
  // The output pattern is the source path itself, so overwrite would replace the file being read.
  CutSetup setup(source, source.string());
  setup.splitByMode = false;
  setup.settings.whenOutputExists = kFileExistsOverwrite;
  CutRun run(setup);
  run.Run();
  run.ExpectEnded(true);
  EXPECT_EQ(test::ReadFileBytes(source), before);
  ASSERT_EQ(run.task.writtenFiles.size(), 1u);
  // The output is renamed as if overwriting were off, so the source stays readable and unchanged.
  EXPECT_EQ(run.task.writtenFiles[0], (dir / "song (2).mp3").string());
}

// ---- Sections ----

TEST(LosslessCut, SectionTakesTheFramesNearestItsStartAndEnd) {
  const fs::path withXing = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  const fs::path without = test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag);
  // 1152 samples per frame, times 2, the same unit used for every sample position in these cases.
  const std::int64_t frame = 1152 * 2;
  struct Case {
    const char* what;
    fs::path source;
    std::int64_t startSample;
    std::int64_t lengthSamples;
    std::int64_t firstFrame;  // audio frame the piece starts with
    std::int64_t frames;
  };
  // Starting at 100 is inside frame 0 of 2304, so frame 0; starting at 20 frames plus 1154 samples
  // is past the middle, so frame 21; an extra 5 samples still make 10 frames.
  const Case cases[] = {
      {"start inside the first frame", without, 100, 10 * frame, 0, 10},
      {"start at frame 20", without, 20 * frame, 10 * frame + 5, 20, 10},
      {"start past the middle of frame 20", without, 20 * frame + frame / 2 + 2, 10 * frame, 21,
       10},
      {"a VBR frame is no frame of the grid", withXing, 20 * frame, 4 * frame, 20, 4},
      {"no length: to the end", without, 200 * frame, 0, 200, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    CutSetup setup(c.source, Pattern(dir, "section.mp3"));
    setup.splitByMode = false;
    setup.startSample = c.startSample;
    setup.lengthSamples = c.lengthSamples;
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(true);
    ASSERT_EQ(run.task.writtenFiles.size(), 1u);
    const SourceLayout layout(c.source);
    const auto pieces = SplitAll(run, layout, setup.settings);
    const auto audio = layout.Audio();
    const auto& piece = pieces[0].audio;
    // Walks from the first audio frame to the expected one, counting frames as the cutter does, so
    // the VBR frame is not counted.
    std::int64_t index = 0;
    CMPASource src(c.source.string());
    std::optional<CMPAFrameRef> f = GatherSourceFacts(src).firstAudioFrame;
    while (f && index < c.firstFrame) {
      f = src.LocateFrame(FrameSearch::Next, &*f);
      ++index;
    }
    ASSERT_TRUE(f);
    // The byte offset inside the source's audio where the piece's audio must begin.
    const auto offset = static_cast<std::int64_t>(f->offset - layout.facts.firstAudioFrame->offset);
    ASSERT_LE(offset + static_cast<std::int64_t>(piece.size()),
              static_cast<std::int64_t>(audio.size()));
    EXPECT_TRUE(std::equal(piece.begin(), piece.end(), audio.begin() + offset));
    const auto frames = test::Mpg123FrameCount(run.task.writtenFiles[0]);
    // A negative frame count means the section runs to the end, so the piece must end exactly
    // where the source's audio ends.
    if (c.frames >= 0)
      EXPECT_EQ(frames, c.frames);
    else
      EXPECT_EQ(offset + static_cast<std::int64_t>(piece.size()),
                static_cast<std::int64_t>(audio.size()));
  }
}

// ---- Failures ----

TEST(LosslessCut, FailuresEndWithTheErrorLineAndOneFinishedReport) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  {
    SCOPED_TRACE("folder cannot be created");
    test::TempDir dir;
    // A plain file named "file" makes "file/sub" impossible to create.
    test::WriteFileBytes(dir / "file", {1});
    CutSetup setup(source, Pattern(dir, "file/sub/x.mp3"));
    CutRun run(setup);
    run.Run();
    run.ExpectEnded(false);
    EXPECT_TRUE(
        run.HasLogLine(LogLevel::kError, "Fail to create folder .*/file/sub: Not a directory"));
  }
  {
    SCOPED_TRACE("source missing");
    test::TempDir dir;
    const fs::path copy = dir / "gone.mp3";
    fs::copy_file(source, copy);
    CutSetup setup(copy, Pattern(dir, "x.mp3"));
    CutRun run(setup);
    // Removed after the run is built and before it runs, so opening fails inside the task.
    fs::remove(copy);
    run.Run();
    run.ExpectEnded(false);
    EXPECT_TRUE(run.HasLogLine(LogLevel::kError, "[\\s\\S]*Can't open the file\\.[\\s\\S]*"));
    EXPECT_TRUE(run.task.writtenFiles.empty());
  }
  {
    SCOPED_TRACE("write fails part way: the file size limit stands for a full disk");
    test::TempDir dir;
    CutSetup setup(source, Pattern(dir, "w[Section Number].mp3"));
    setup.settings.cutMode = kCutByCount;
    setup.settings.pieceCount = 2;
    CutRun run(setup);
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    // Ignoring SIGXFSZ makes a write past the limit fail with an error instead of killing the test
    // process.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    // 20000 bytes: the first piece's write fails part way, as it would on a full disk.
    small.rlim_cur = 20000;
    setrlimit(RLIMIT_FSIZE, &small);
    run.Run();
    // The limit and handler are restored straight after the run, before any check could stop the
    // test early.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    run.ExpectEnded(false);
    EXPECT_TRUE(run.HasLogLine(LogLevel::kError, "File writing errors, disk full\\?!"));
    EXPECT_TRUE(run.task.writtenFiles.empty());
    EXPECT_FALSE(fs::exists(dir / "w001.mp3")) << "a piece cut short is removed";
    // The next piece's file, opened while this one was written, goes too.
    EXPECT_TRUE(fs::is_empty(dir.path()));
  }
  {
    SCOPED_TRACE("a piece's tags fail while the next pieces are being written");
    test::TempDir dir;
    CutSetup setup(source, Pattern(dir, "t[Section Number].mp3"));
    setup.settings.cutMode = kCutByCount;
    setup.settings.pieceCount = 12;
    CutRun run(setup);
    std::vector<std::string> retagged;
    // Fails only the second call, so the first piece is finished and the second fails while later
    // ones are being written.
    run.task.retagOutput = [&](const std::string& path, std::uint64_t, bool) -> std::string {
      retagged.push_back(fs::path(path).filename().string());
      return retagged.size() == 2 ? "no room" : "";
    };
    run.Run();
    run.ExpectEnded(false);
    EXPECT_TRUE(
        run.HasLogLine(LogLevel::kError, "Error writing the tags of .*t002\\.mp3: no room"));
    // Pieces are retagged under their temporary names, before they take their own.
    EXPECT_EQ(retagged,
              (std::vector<std::string>{".t001.mp3.sundrel-part", ".t002.mp3.sundrel-part"}));
    // Only the finished piece stays: the failed one and the one written meanwhile go.
    EXPECT_EQ(run.task.writtenFiles, (std::vector<std::string>{(dir / "t001.mp3").string()}));
    EXPECT_TRUE(fs::exists(dir / "t001.mp3"));
    for (const char* gone : {"t002.mp3", "t003.mp3", "t004.mp3"})
      EXPECT_FALSE(fs::exists(dir / gone)) << gone;
    // Exactly one entry remains: no temporary or partly written piece is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
  }
  {
    SCOPED_TRACE("overwriting: the files after a failed piece stay as they were");
    test::TempDir dir;
    CutSetup setup(source, Pattern(dir, "o[Section Number].mp3"));
    setup.settings.cutMode = kCutByCount;
    setup.settings.pieceCount = 12;
    setup.settings.whenOutputExists = kFileExistsOverwrite;
    std::vector<std::string> kept;
    for (int n = 3; n <= 12; ++n)
      kept.push_back(std::string(n < 10 ? "o00" : "o0") + std::to_string(n) + ".mp3");
    // o002 and o003 through o012 all exist before the task; the failure comes at o001.
    test::WriteFileBytes(dir / "o002.mp3", {'k', 'e', 'e', 'p'});
    for (const std::string& name : kept)
      test::WriteFileBytes(dir / name, {'k', 'e', 'e', 'p'});
    CutRun run(setup);
    run.task.retagOutput = [&](const std::string& path, std::uint64_t, bool) -> std::string {
      // Only the first piece's tagging fails, so the task ends before any existing file would be
      // replaced.
      return fs::path(path).filename() == ".o001.mp3.sundrel-part" ? "no room" : "";
    };
    run.Run();
    run.ExpectEnded(false);
    EXPECT_FALSE(fs::exists(dir / "o001.mp3"));
    // An existing file is replaced only by a whole, checked piece: o002 was never reached.
    kept.push_back("o002.mp3");
    for (const std::string& name : kept)
      EXPECT_EQ(test::ReadFileBytes(dir / name), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}))
          << name;
  }
}

// ---- Real files ----

// Damaged, truncated and odd files from public test suites: every one either cuts into
// pieces that each passed the output check, or fails with a log line; each task ends once,
// and no source changes.
TEST(LosslessCut, EveryCorpusFileCutsOrFailsCleanly) {
  int cut = 0;
  // Only regular files with the four MPEG audio extensions are tried; everything else is skipped.
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() ||
        (ext != ".mp3" && ext != ".mp2" && ext != ".mp1" && ext != ".bit"))
      continue;
    SCOPED_TRACE(entry.path().string());
    test::TempDir dir;
    // The source's bytes before the run, compared at the end to prove the cut never wrote to it.
    const auto before = test::ReadFileBytes(entry.path());
    std::unique_ptr<CutRun> run;
    CutSetup setup(entry.path(), (dir.path() / "[Section Number].mp3").string());
    setup.settings.cutMode = kCutByTime;
    setup.settings.pieceLengthMs = 1000;
    try {
      // The CutRun constructor may throw when the stream layer cannot open the file; such files
      // count as neither cut nor failed.
      run = std::make_unique<CutRun>(setup);
    } catch (...) {
      continue;  // not even the stream layer opens it: nothing for a builder to hand over
    }
    run->Run();
    // Every run, cut or failed, reports finished exactly once.
    EXPECT_EQ(run->sink.Of(test::RecordingSink::Kind::kFinished).size(), 1u);
    if (run->task.State() == TaskState::kFinished) {
      ++cut;
      for (const auto& file : run->task.writtenFiles)
        EXPECT_TRUE(fs::exists(file));
    } else {
      // A task that did not finish must leave at least one error line explaining why.
      EXPECT_FALSE(run->LogLines(LogLevel::kError).empty());
    }
    EXPECT_EQ(test::ReadFileBytes(entry.path()), before);
  }
  // More than 20 corpus files must cut, so the test cannot pass by every file failing.
  EXPECT_GT(cut, 20);
}

}  // namespace
}  // namespace sundrel
