// The silent frame put between joined sources: its length, its bits, its CRC, and what a
// decoder makes of a run of them.
#include "engine/tasks/silent_frame.h"

#include <gtest/gtest.h>

#include <filesystem>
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

std::uint32_t Bits(std::span<const std::uint8_t> bytes, std::uint64_t& position, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position)
    value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1);
  return value;
}

// Every global_gain of a Layer III frame, read from its side information.
std::vector<std::uint32_t> GlobalGains(std::span<const std::uint8_t> frame, const CMPAHeader& h) {
  const int channels = h.IsSingleChannel() ? 1 : 2;
  std::uint64_t position = (h.crcProtected ? 6 : 4) * 8;
  std::vector<std::uint32_t> gains;
  if (!h.lsf) {
    position += 9 + (channels == 1 ? 5 : 3) + 4 * channels;
    for (int field = 0; field < 2 * channels; ++field) {
      position += 21;
      gains.push_back(Bits(frame, position, 8));
      position += 30;
    }
  } else {
    position += 8 + channels;
    for (int field = 0; field < channels; ++field) {
      position += 21;
      gains.push_back(Bits(frame, position, 8));
      position += 34;
    }
  }
  return gains;
}

// The first audio frame of `file` matching `wanted` (when given), with its bytes.
struct SourceFrame {
  std::vector<std::uint8_t> bytes;
  CMPAHeader header;
};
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
  ADD_FAILURE() << "no frame found in " << file;
  return {{}, CMPAHeader(data.data(), "")};
}

struct Case {
  const char* name;
  fs::path file;
  bool (*wanted)(const CMPAHeader&);
  std::uint32_t length;  // expected length of the silent frame
};

std::vector<Case> Cases() {
  using test::Fixture;
  return {
      {"MPEG-1 Layer III stereo", test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag),
       [](const CMPAHeader& h) { return h.padding == 0; }, 104},
      {"MPEG-1 Layer III with CRC", test::GetFixture(Fixture::kMpeg1L3CrcStereo), nullptr, 0},
      // 72 * 8000 / 22050 = 26, plus the padding slot: 27, where the proportional formula
      // of the old design gave 26 and broke the stream.
      {"MPEG-2 Layer III mono, padded, 22050 Hz", test::GetFixture(Fixture::kMpeg2L3Cbr64Mono),
       [](const CMPAHeader& h) { return h.padding == 1; }, 27},
      {"MPEG-2 Layer III stereo 24000 Hz", test::GetFixture(Fixture::kMpeg2L3VbrStereo), nullptr,
       24},
      {"MPEG-2.5 Layer III mono", test::GetFixture(Fixture::kMpeg25L3Cbr32Mono), nullptr, 0},
      {"MPEG-1 Layer III mono with CRC", test::CorpusDir() / "fq/mp3-frame-mono-crc", nullptr, 0},
      {"Layer II stereo", test::GetFixture(Fixture::kMpeg1L2Stereo), nullptr, 0},
      {"Layer II mono", test::GetFixture(Fixture::kMpeg1L2Mono), nullptr, 0},
      {"Layer II with CRC", test::CorpusDir() / "minimp3/l2-fl11.bit", nullptr, 0},
      {"Layer I joint stereo with CRC", test::CorpusDir() / "minimp3/l1-fl2.bit", nullptr, 0},
  };
}

TEST(SilentFrame, IsOneWholeFrameWithSilentSideInformationAndAValidCrc) {
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const SourceFrame source = FindFrame(c.file, c.wanted);
    const std::vector<std::uint8_t> silent = BuildSilentFrame(source.bytes, source.header);
    ASSERT_GE(silent.size(), 4u);
    const CMPAHeader header(silent.data(), "");
    EXPECT_EQ(silent.size(), header.frameLength());
    if (c.length) {
      EXPECT_EQ(silent.size(), c.length);
    }
    EXPECT_EQ(header.sampleRate, source.header.sampleRate);
    EXPECT_EQ(header.channelMode, source.header.channelMode);
    EXPECT_EQ(header.samplesPerFrame, source.header.samplesPerFrame);
    EXPECT_EQ(header.crcProtected, source.header.crcProtected);

    if (header.layer == MpegLayer::kIII) {
      EXPECT_EQ(header.bitrate, header.lsf ? 8000 : 32000);
      EXPECT_EQ(header.padding, source.header.padding);
      for (std::uint32_t gain : GlobalGains(silent, header))
        EXPECT_EQ(gain, 0u);
      // Main data is the source frame's.
      const std::size_t mainData = header.vbrTagOffset();
      EXPECT_TRUE(
          std::equal(silent.begin() + mainData, silent.end(), source.bytes.begin() + mainData));
      if (header.crcProtected) {
        const std::uint32_t side = header.sideInfoSize();
        std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(silent).subspan(2, 2), 16);
        crc = MpegCrc16Bits(crc, std::span(silent).subspan(6, side), side * 8ull);
        EXPECT_EQ(crc, silent[4] << 8 | silent[5]);
      }
    } else {
      EXPECT_EQ(header.bitrate, source.header.bitrate);
      EXPECT_TRUE(std::equal(silent.begin(), silent.begin() + 4, source.bytes.begin()));
      const std::size_t payload = header.crcProtected ? 6 : 4;
      EXPECT_TRUE(std::all_of(silent.begin() + payload, silent.end(),
                              [](std::uint8_t b) { return b == 0; }));
      if (header.crcProtected) {
        std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(silent).subspan(2, 2), 16);
        crc = MpegCrc16Bits(crc, std::span(silent).subspan(6), LayerI_IIAllocationBits(header));
        EXPECT_EQ(crc, silent[4] << 8 | silent[5]);
      }
    }
  }
}

TEST(SilentFrame, ARunOfThemDecodesToDigitalSilence) {
  test::TempDir dir;
  for (const Case& c : Cases()) {
    SCOPED_TRACE(c.name);
    const SourceFrame source = FindFrame(c.file, c.wanted);
    const std::vector<std::uint8_t> silent = BuildSilentFrame(source.bytes, source.header);
    std::vector<std::uint8_t> stream;
    constexpr int kFrames = 20;
    for (int i = 0; i < kFrames; ++i)
      stream.insert(stream.end(), silent.begin(), silent.end());
    const fs::path file = dir / "silence.mp3";
    test::WriteFileBytes(file, stream);

    const test::DecodedAudio audio = test::DecodeWithMpg123(file);
    ASSERT_TRUE(audio.ok);
    EXPECT_EQ(audio.frames, kFrames);
    EXPECT_EQ(audio.SamplesPerChannel(), kFrames * source.header.samplesPerFrame);
    EXPECT_TRUE(std::all_of(audio.samples.begin(), audio.samples.end(),
                            [](std::int16_t s) { return s == 0; }));
  }
}

TEST(SilentFrame, ShortSourceBytesAreZeroFilledAndTooFewGiveNothing) {
  const SourceFrame source = FindFrame(test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag));
  const std::vector<std::uint8_t> silent =
      BuildSilentFrame(std::span(source.bytes).first(40), source.header);
  ASSERT_EQ(silent.size(), CMPAHeader(silent.data(), "").frameLength());
  EXPECT_TRUE(
      std::all_of(silent.begin() + 40, silent.end(), [](std::uint8_t b) { return b == 0; }));
  EXPECT_TRUE(BuildSilentFrame(std::span(source.bytes).first(3), source.header).empty());
}

}  // namespace
}  // namespace sundrel
