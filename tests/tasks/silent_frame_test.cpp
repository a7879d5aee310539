// The silent frame put between joined sources: its length, its bits, its CRC, and what
// decoders make of a run of them.
#include "engine/tasks/silent_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/crc16.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpg123_decode.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// The first audio frame of `file` matching `wanted` (when given), with its bytes.
struct SourceFrame {
  std::vector<std::uint8_t> bytes;
  CMPAHeader header;
};
// Skips the first frame when the source reports a VBR header, so that information frame is never
// chosen. It then returns the first later frame that wanted accepts, or any frame when wanted is
// null.
SourceFrame FindFrame(const fs::path& file, bool (*wanted)(const CMPAHeader&) = nullptr) {
  const std::vector<std::uint8_t> data = test::ReadFileBytes(file);
  CMPASource source(file.string());
  std::optional<CMPAFrameRef> frame = source.LocateFrame(FrameSearch::First);
  if (frame && source.GetVBRHeader())
    frame = source.LocateFrame(FrameSearch::Next, &*frame);
  for (; frame; frame = source.LocateFrame(FrameSearch::Next, &*frame))
    if (!wanted || wanted(frame->header))
      return {std::vector<std::uint8_t>(data.begin() + frame->offset,
                                        data.begin() + frame->EndOffset()),
              frame->header};
  // With no match the test records a failure and returns empty bytes, so the other cases still
  // run.
  ADD_FAILURE() << "no frame found in " << file;
  return {{}, CMPAHeader(data.data(), "")};
}

// A frame of the given header bytes with a zero body (only its header is read).
SourceFrame Crafted(std::uint8_t b1, std::uint8_t b2, std::uint8_t b3) {
  // 0xFF and the three given bytes make the four header bytes.
  std::vector<std::uint8_t> bytes = {0xFF, b1, b2, b3};
  const CMPAHeader header(bytes.data(), "");
  // The zero body pads the frame to the length its header announces.
  bytes.resize(header.frameLength(), 0);
  return {bytes, header};
}

struct Case {
  const char* name;
  std::function<SourceFrame()> source;
  int bitrate;           // kbit/s the silent frame announces
  // 0 means the exact length is not checked; only the header's own length and bitrate are.
  std::uint32_t length;  // expected length of the silent frame
};

std::vector<Case> Cases() {
  using test::Fixture;
  // Both helpers return lambdas, so each file is opened only when its case runs.
  const auto file = [](fs::path path, bool (*wanted)(const CMPAHeader&) = nullptr) {
    return [path, wanted] { return FindFrame(path, wanted); };
  };
  const auto fixture = [&](Fixture f, bool (*wanted)(const CMPAHeader&) = nullptr) {
    return file(test::GetFixture(f), wanted);
  };
  return {
      // 144 * 32000 / 44100
      {"MPEG-1 Layer III stereo",
       fixture(Fixture::kMpeg1L3Cbr128NoTag, [](const CMPAHeader& h) { return h.padding == 0; }),
       32, 104},
      {"MPEG-1 Layer III with CRC", fixture(Fixture::kMpeg1L3CrcStereo), 32, 0},
      // 72 * 8000 / 22050 = 26, plus the padding slot.
      {"MPEG-2 Layer III mono, padded, 22050 Hz",
       fixture(Fixture::kMpeg2L3Cbr64Mono, [](const CMPAHeader& h) { return h.padding == 1; }), 8,
       27},
      {"MPEG-2 Layer III stereo 24000 Hz", fixture(Fixture::kMpeg2L3VbrStereo), 8, 24},
      {"MPEG-2.5 Layer III mono",
       fixture(Fixture::kMpeg25L3Cbr32Mono, [](const CMPAHeader& h) { return h.padding == 0; }), 8,
       52},
      {"MPEG-1 Layer III mono with CRC", file(test::CorpusDir() / "fq/mp3-frame-mono-crc"), 32, 0},
      // MPEG-1 Layer II does not allow 32 to 56 kbit/s in stereo: 144 * 64000 / 44100.
      {"Layer II stereo", fixture(Fixture::kMpeg1L2Stereo), 64, 0},
      {"Layer II mono 48 kHz", fixture(Fixture::kMpeg1L2Mono), 32, 96},
      {"Layer II with CRC", file(test::CorpusDir() / "minimp3/l2-fl11.bit"), 64, 0},
      // Joint stereo from subband 16: 16 * 8 + 16 * 4 allocation bits fit 32 kbit/s.
      {"Layer I joint stereo with CRC", file(test::CorpusDir() / "minimp3/l1-fl2.bit"), 32, 0},
      // 32 kbit/s at 48 kHz is 32 bytes, too short for 4 + 32 bytes of header and
      // allocation: the next bitrate, 64 kbit/s.
      {"Layer I stereo 48 kHz", [] { return Crafted(0xFF, 0x44, 0x00); }, 64, 64},
      // 144 * 8000 / 16000; 2 * 75 bits of allocation.
      {"MPEG-2 Layer II stereo 16 kHz", [] { return Crafted(0xF5, 0x88, 0x00); }, 8, 72},
  };
}

TEST(SilentFrame, IsTheShortestFrameOfItsKindWithNothingInIt) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const SourceFrame source = c.source();
    // The silent frame is built from the source frame's bytes and parsed header.
    const std::vector<std::uint8_t> silent = BuildSilentFrame(source.bytes, source.header);
    ASSERT_GE(silent.size(), 4u);
    const CMPAHeader header(silent.data(), "");
    // The announced frame length must equal the byte count, so a decoder steps straight to the
    // next frame.
    EXPECT_EQ(silent.size(), header.frameLength());
    EXPECT_EQ(header.bitrate, c.bitrate * 1000);
    if (c.length) {
      EXPECT_EQ(silent.size(), c.length);
    }
    // Every header field but the bitrate must be carried over from the source frame.
    EXPECT_EQ(header.layer, source.header.layer);
    EXPECT_EQ(header.versionIndex, source.header.versionIndex);
    EXPECT_EQ(header.sampleRate, source.header.sampleRate);
    EXPECT_EQ(header.channelMode, source.header.channelMode);
    EXPECT_EQ(header.modeExtension, source.header.modeExtension);
    EXPECT_EQ(header.padding, source.header.padding);
    EXPECT_EQ(header.crcProtected, source.header.crcProtected);

    // Side information (main_data_begin, part2_3_length, big_values, global_gain...) or
    // bit allocation: all zero, and so is every byte after it.
    const std::size_t payload = header.crcProtected ? 6 : 4;
    // After the 4 header bytes, plus 2 CRC bytes when protected, every byte is zero.
    EXPECT_TRUE(
        std::all_of(silent.begin() + payload, silent.end(), [](std::uint8_t b) { return b == 0; }));
    if (header.layer == MpegLayer::kIII) {
      EXPECT_GE(silent.size(), payload + header.sideInfoSize());
    } else {
      EXPECT_GE(silent.size() * 8, payload * 8 + LayerI_IIAllocationBits(header));
    }
    if (header.crcProtected) {
      const std::uint64_t bits = header.layer == MpegLayer::kIII ? header.sideInfoSize() * 8ull
                                                                 : LayerI_IIAllocationBits(header);
      // The CRC covers header bytes 2 and 3, then the protected bits starting at byte 6. It is
      // compared with bytes 4 and 5, read big-endian.
      std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(silent).subspan(2, 2), 16);
      crc = MpegCrc16Bits(crc, std::span(silent).subspan(6), bits);
      EXPECT_EQ(crc, silent[4] << 8 | silent[5]);
    }
  }
}

TEST(SilentFrame, ARunOfThemDecodesToDigitalSilenceWithoutAComplaint) {
  test::TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const SourceFrame source = c.source();
    const std::vector<std::uint8_t> silent = BuildSilentFrame(source.bytes, source.header);
    std::vector<std::uint8_t> stream;
    constexpr int kFrames = 20;
    // Twenty copies back to back form the stream a decoder must take as 20 frames.
    for (int i = 0; i < kFrames; ++i)
      stream.insert(stream.end(), silent.begin(), silent.end());
    const fs::path file = dir / "silence.mp3";
    test::WriteFileBytes(file, stream);

    // An empty string means the decoder reported nothing about the stream.
    EXPECT_EQ(test::DecoderComplaints(file), "");
    const test::DecodedAudio audio = test::DecodeWithMpg123(file);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.frames, kFrames);
    // Each frame must give its full samplesPerFrame per channel, all of them zero.
    EXPECT_EQ(audio.SamplesPerChannel(), kFrames * source.header.samplesPerFrame);
    EXPECT_TRUE(std::all_of(audio.samples.begin(), audio.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
  }
}

TEST(SilentFrame, TooFewSourceBytesGiveNothing) {
  const SourceFrame source = FindFrame(test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag));
  // Three bytes cannot hold a header and give an empty frame; four bytes are enough.
  EXPECT_TRUE(BuildSilentFrame(std::span(source.bytes).first(3), source.header).empty());
  EXPECT_FALSE(BuildSilentFrame(std::span(source.bytes).first(4), source.header).empty());
}

}  // namespace
}  // namespace sundrel
