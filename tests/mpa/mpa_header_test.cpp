/*
 * Checks CMPAHeader, which turns four header bytes into the decoded fields of an MPEG audio frame.
 * Headers are built from named fields by the test helper, parsed both by the throwing constructor
 * and by TryParse, and compared against expected bitrates, rates, frame lengths, side information
 * sizes and Layer II allocation tables. The last test covers IsCompatibleWith, which decides which
 * headers may sit in one stream.
 */
#include "engine/mpa/mpa_header.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include "tests/support/mpa_frames.h"

namespace sundrel {
namespace {

using test::FrameFields;
using test::HeaderBytes;

// Builds the four bytes from the fields and parses them under a fixed file name, so a field the
// parser rejects throws out of whichever test used it.
CMPAHeader Parse(const FrameFields& f) {
  const std::array<std::uint8_t, 4> bytes = HeaderBytes(f);
  return CMPAHeader(bytes.data(), "song.mp3");
}

// Only the sync bits and the bitrate index are judged here; a candidate can still fail the full
// parse, as the reserved fields in the next test do.
TEST(MPAHeader, SyncCandidateNeedsElevenSyncBitsAndABitrateIndexBelow15) {
  struct Case {
    std::array<std::uint8_t, 4> bytes;
    bool candidate;
  };
  const Case cases[] = {
      {{0xFF, 0xE0, 0x00, 0x00}, true},  {{0xFF, 0xFB, 0xEF, 0xFF}, true},
      {{0xFF, 0xDF, 0x90, 0x00}, false}, {{0xFE, 0xFB, 0x90, 0x00}, false},
      {{0xFF, 0xFB, 0xF0, 0x00}, false}, {{0x00, 0xFF, 0x90, 0x00}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CMPAHeader::IsSyncCandidate(c.bytes.data()), c.candidate)
        << int(c.bytes[0]) << " " << int(c.bytes[1]) << " " << int(c.bytes[2]);
}

// Each bad field goes through both entry points: TryParse reports through an out parameter without
// throwing, the constructor throws, and both must give the same error id; free format has its own
// id apart from HeaderCorrupt.
TEST(MPAHeader, RejectsReservedAndUnsupportedFieldsWithTheirTexts) {
  struct Case {
    const char* what;
    FrameFields fields;
    CMPAException::ErrorID error;
  };
  const Case cases[] = {
      {"reserved version", {.versionIndex = 1}, CMPAException::HeaderCorrupt},
      {"reserved layer", {.layerBits = 0}, CMPAException::HeaderCorrupt},
      {"bitrate index 15", {.bitrateIndex = 15}, CMPAException::HeaderCorrupt},
      {"rate index 3", {.rateIndex = 3}, CMPAException::HeaderCorrupt},
      {"emphasis 2", {.emphasis = 2}, CMPAException::HeaderCorrupt},
      {"free format", {.bitrateIndex = 0}, CMPAException::FreeBitrate},
      {"free format Layer II", {.layerBits = 2, .bitrateIndex = 0}, CMPAException::FreeBitrate},
      {"MPEG-1 Layer II stereo at 32k",
       {.layerBits = 2, .bitrateIndex = 1},
       CMPAException::HeaderCorrupt},
      {"MPEG-1 Layer II dual channel at 80k",
       {.layerBits = 2, .bitrateIndex = 5, .channelMode = 2},
       CMPAException::HeaderCorrupt},
      {"MPEG-1 Layer II mono at 224k",
       {.layerBits = 2, .bitrateIndex = 11, .channelMode = 3},
       CMPAException::HeaderCorrupt},
      {"MPEG-1 Layer II mono at 384k",
       {.layerBits = 2, .bitrateIndex = 14, .channelMode = 3},
       CMPAException::HeaderCorrupt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::array<std::uint8_t, 4> bytes = HeaderBytes(c.fields);
    // EndOfFile is a starting value that no case expects, so a TryParse that fails without writing
    // the error is caught.
    CMPAException::ErrorID error = CMPAException::EndOfFile;
    EXPECT_FALSE(CMPAHeader::TryParse(bytes.data(), &error));
    EXPECT_EQ(error, c.error);
    try {
      CMPAHeader header(bytes.data(), "song.mp3");
      ADD_FAILURE() << "accepted";
    } catch (const CMPAException& e) {
      EXPECT_EQ(e.GetErrorID(), c.error);
      // The description is the quoted file name, a newline, then the fixed text of the error id.
      EXPECT_EQ(e.GetErrorDescription(),
                std::string("'song.mp3'\n") + CMPAException::ErrorText(c.error));
    }
  }
}

TEST(MPAHeader, DecodesEveryField) {
  const std::array<std::uint8_t, 4> bytes = {0xFF, 0xFA, 0x93, 0x7D};  // see below
  // MPEG-1 Layer III with CRC; 128 kbit/s, 44100 Hz, padding, private bit; joint stereo
  // with mode extension 3, copyright, original, emphasis 50/15 ms.
  const CMPAHeader h(bytes.data(), "x");
  EXPECT_FALSE(h.lsf);
  EXPECT_EQ(h.versionIndex, 3);
  EXPECT_EQ(h.layer, MpegLayer::kIII);
  EXPECT_TRUE(h.crcProtected);
  EXPECT_EQ(h.bitrate, 128000);
  EXPECT_EQ(h.sampleRate, 44100);
  EXPECT_EQ(h.padding, 1);
  EXPECT_TRUE(h.privateBit);
  EXPECT_EQ(h.channelMode, 1);
  EXPECT_EQ(h.modeExtension, 3);
  // Joint stereo with mode extension 3 narrows the intensity bound to 16 subbands; the plain
  // header below, in another mode, keeps 32.
  EXPECT_EQ(h.intensityBound, 16);
  EXPECT_TRUE(h.copyright);
  EXPECT_TRUE(h.original);
  EXPECT_EQ(h.emphasis, 1);
  // Layer III carries no allocation table, so the field stays 0.
  EXPECT_EQ(h.allocationTable, 0);
  EXPECT_EQ(h.samplesPerFrame, 1152);
  EXPECT_STREQ(h.VersionText(), "MPEG 1");
  EXPECT_STREQ(h.LayerText(), "Layer III");
  EXPECT_STREQ(h.ChannelModeText(), "Joint Stereo");
  EXPECT_STREQ(h.EmphasisText(), "50/15ms");

  // Version index 0 gives MPEG 2.5 and sets lsf, layer bits 3 give Layer I, and the flags are left
  // off to check their false side.
  const CMPAHeader plain = Parse({.versionIndex = 0,
                                  .layerBits = 3,
                                  .bitrateIndex = 1,
                                  .channelMode = 2,
                                  .modeExtension = 2,
                                  .emphasis = 3});
  EXPECT_TRUE(plain.lsf);
  EXPECT_FALSE(plain.crcProtected || plain.copyright || plain.original || plain.privateBit);
  EXPECT_EQ(plain.intensityBound, 32) << "only joint stereo narrows the intensity bound";
  EXPECT_STREQ(plain.VersionText(), "MPEG 2.5");
  EXPECT_STREQ(plain.LayerText(), "Layer I");
  EXPECT_STREQ(plain.ChannelModeText(), "Dual Channel");
  EXPECT_STREQ(plain.EmphasisText(), "CCIT J.17");
  EXPECT_STREQ(Parse({.versionIndex = 2, .layerBits = 2, .channelMode = 3}).VersionText(),
               "MPEG 2");
}

TEST(MPAHeader, FrameLengthSamplesAndRatesFollowTheTables) {
  struct Case {
    const char* what;
    FrameFields fields;
    int bitrate;
    int sampleRate;
    int samples;
    std::uint32_t length;
  };
  const Case cases[] = {
      {"MPEG-1 L3 128k 44.1k", {}, 128000, 44100, 1152, 417},
      {"  with padding", {.padding = 1}, 128000, 44100, 1152, 418},
      {"MPEG-1 L3 320k 32k", {.bitrateIndex = 14, .rateIndex = 2}, 320000, 32000, 1152, 1440},
      {"MPEG-1 L3 32k 48k", {.bitrateIndex = 1, .rateIndex = 1}, 32000, 48000, 1152, 96},
      {"MPEG-1 L1 32k 48k",
       {.layerBits = 3, .bitrateIndex = 1, .rateIndex = 1},
       32000,
       48000,
       384,
       32},
      {"  with padding (a 4-byte slot)",
       {.layerBits = 3, .bitrateIndex = 1, .rateIndex = 1, .padding = 1},
       32000,
       48000,
       384,
       36},
      {"MPEG-1 L1 448k 44.1k", {.layerBits = 3, .bitrateIndex = 14}, 448000, 44100, 384, 484},
      {"MPEG-1 L2 192k 44.1k", {.layerBits = 2, .bitrateIndex = 10}, 192000, 44100, 1152, 626},
      {"MPEG-2 L1 256k 16k",
       {.versionIndex = 2, .layerBits = 3, .bitrateIndex = 14, .rateIndex = 2},
       256000,
       16000,
       384,
       768},
      {"MPEG-2 L2 8k 24k",
       {.versionIndex = 2, .layerBits = 2, .bitrateIndex = 1, .rateIndex = 1},
       8000,
       24000,
       1152,
       48},
      {"MPEG-2 L3 8k 24k (the shortest frame)",
       {.versionIndex = 2, .bitrateIndex = 1, .rateIndex = 1},
       8000,
       24000,
       576,
       24},
      {"MPEG-2 L3 160k 22.05k", {.versionIndex = 2, .bitrateIndex = 14}, 160000, 22050, 576, 522},
      {"MPEG-2.5 L3 8k 8k",
       {.versionIndex = 0, .bitrateIndex = 1, .rateIndex = 2},
       8000,
       8000,
       576,
       72},
      {"  with padding",
       {.versionIndex = 0, .bitrateIndex = 1, .rateIndex = 2, .padding = 1},
       8000,
       8000,
       576,
       73},
      {"MPEG-2.5 L3 64k 12k",
       {.versionIndex = 0, .bitrateIndex = 8, .rateIndex = 1},
       64000,
       12000,
       576,
       384},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const CMPAHeader h = Parse(c.fields);
    EXPECT_EQ(h.bitrate, c.bitrate);
    EXPECT_EQ(h.sampleRate, c.sampleRate);
    // Samples per frame are 384 for Layer I, 1152 for Layer II and for MPEG-1 Layer III, and 576
    // for Layer III at MPEG-2 and 2.5.
    EXPECT_EQ(h.samplesPerFrame, c.samples);
    EXPECT_EQ(h.frameLength(), c.length);
  }
}

TEST(MPAHeader, LayerTwoAllocationTableFollowsPerChannelBitrateAndRate) {
  struct Case {
    int versionIndex;
    int bitrateIndex;
    int rateIndex;
    int channelMode;
    int table;
  };
  const Case cases[] = {
      // MPEG-1: single channel at 32 kbit/s
      {3, 1, 2, 3, 3},  // 32000 Hz
      {3, 1, 0, 3, 2},  // 44100 Hz
      {3, 1, 1, 3, 2},  // 48000 Hz
      // stereo halves the bitrate before the lookup
      {3, 4, 2, 0, 3},   // 64k -> 32k per channel at 32000 Hz
      {3, 6, 0, 1, 2},   // 96k -> 48k per channel, joint stereo
      {3, 8, 0, 2, 0},   // 128k -> 64k per channel, dual channel
      {3, 10, 1, 0, 0},  // 192k -> 96k at 48000 Hz
      {3, 10, 0, 0, 1},  // 192k -> 96k at 44100 Hz
      {3, 14, 2, 0, 1},  // 384k -> 192k at 32000 Hz
      {3, 11, 0, 0, 1},  // 224k -> 112k
      // single channel
      {3, 3, 0, 3, 0},   // 56k
      {3, 5, 0, 3, 0},   // 80k
      {3, 6, 1, 3, 0},   // 96k at 48000 Hz
      {3, 9, 0, 3, 1},   // 160k at 44100 Hz
      {3, 10, 2, 3, 1},  // 192k at 32000 Hz
      // MPEG-2 and MPEG-2.5 use one table at every bitrate and mode
      {2, 1, 0, 0, 4},
      {2, 14, 1, 3, 4},
      {0, 7, 2, 1, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << "version " << c.versionIndex << " bitrate index " << c.bitrateIndex
                 << " rate index " << c.rateIndex << " mode " << c.channelMode);
    const CMPAHeader h = Parse({.versionIndex = c.versionIndex,
                                .layerBits = 2,
                                .bitrateIndex = c.bitrateIndex,
                                .rateIndex = c.rateIndex,
                                .channelMode = c.channelMode});
    EXPECT_EQ(h.allocationTable, c.table);
  }
  EXPECT_EQ(Parse({.layerBits = 1, .bitrateIndex = 1, .channelMode = 3}).allocationTable, 0)
      << "Layer III has no allocation table";
}

// Side information is 32 bytes for MPEG-1 with two channels, 17 for MPEG-1 single channel or
// MPEG-2 with two, and 9 for MPEG-2 and 2.5 single channel; the VBR tag offset adds the 4-byte
// header and 2 more with CRC, so 4 + 32 + 2 = 38.
TEST(MPAHeader, SideInformationAndVbrTagOffset) {
  struct Case {
    FrameFields fields;
    std::uint32_t sideInfo;
    std::uint32_t vbrTagOffset;
  };
  const Case cases[] = {
      {{.crc = true}, 32, 38},                          // MPEG-1 stereo with CRC
      {{}, 32, 36},                                     // MPEG-1 stereo
      {{.channelMode = 3}, 17, 21},                     // MPEG-1 single channel
      {{.crc = true, .channelMode = 3}, 17, 23},        // ... with CRC
      {{.versionIndex = 2, .channelMode = 3}, 9, 13},   // MPEG-2 single channel
      {{.versionIndex = 2, .channelMode = 1}, 17, 21},  // MPEG-2 joint stereo
      {{.versionIndex = 0, .channelMode = 3}, 9, 13},   // MPEG-2.5 single channel
      {{.layerBits = 3, .bitrateIndex = 4}, 32, 36},    // reported for Layer I too
  };
  for (const Case& c : cases) {
    const CMPAHeader h = Parse(c.fields);
    EXPECT_EQ(h.sideInfoSize(), c.sideInfo) << h.VersionText() << " " << h.ChannelModeText();
    EXPECT_EQ(h.vbrTagOffset(), c.vbrTagOffset) << h.VersionText() << " " << h.ChannelModeText();
  }
}

TEST(MPAHeader, CompatibilityIgnoresBitrateStereoFlavourAndFlagsOnly) {
  const CMPAHeader base = Parse({.channelMode = 1});
  struct Case {
    const char* what;
    FrameFields other;
    bool compatible;
  };
  const Case cases[] = {
      {"stereo", {.channelMode = 0}, true},
      {"dual channel", {.channelMode = 2}, true},
      {"other bitrate, padding, CRC and flags",
       {.crc = true,
        .bitrateIndex = 3,
        .padding = 1,
        .privateBit = true,
        .channelMode = 1,
        .modeExtension = 2,
        .copyright = true,
        .original = true},
       true},
      {"single channel", {.channelMode = 3}, false},
      {"48000 Hz", {.rateIndex = 1, .channelMode = 1}, false},
      {"Layer II", {.layerBits = 2, .bitrateIndex = 10, .channelMode = 1}, false},
      {"MPEG-2", {.versionIndex = 2, .channelMode = 1}, false},
      {"emphasis", {.channelMode = 1, .emphasis = 1}, false},
  };
  for (const Case& c : cases) {
    const CMPAHeader other = Parse(c.other);
    EXPECT_EQ(base.IsCompatibleWith(other), c.compatible) << c.what;
    // Each case is checked in both directions, so compatibility must hold the same way round for
    // every pair.
    EXPECT_EQ(other.IsCompatibleWith(base), c.compatible) << c.what;
  }
}

}  // namespace
}  // namespace sundrel
