// The VBR information frame of an output: patched copies of Xing/Info (with a LAME tag) and
// VBRI frames, and fresh Xing/Info frames.
#include "engine/tasks/vbr_frame_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/tasks/crc16.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"
#include "tests/support/mpg123_decode.h"
#include "tests/support/mpg123_oracle.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

std::uint32_t BE(const std::vector<std::uint8_t>& b, std::size_t pos, int count = 4) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = value << 8 | b[pos + i];
  return value;
}

void PutBE(std::vector<std::uint8_t>& b, std::size_t pos, std::uint32_t value, int count = 4) {
  for (int i = count - 1; i >= 0; --i, value >>= 8)
    b[pos + i] = static_cast<std::uint8_t>(value);
}

// The first frame of a fixture (LAME's Info/Xing frame, or the first audio frame).
std::vector<std::uint8_t> FirstFrame(test::Fixture fixture) {
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::GetFixture(fixture));
  const CMPAHeader header(bytes.data(), "");
  return {bytes.begin(), bytes.begin() + header.frameLength()};
}

CTocBuilder Frames(std::uint64_t count, std::uint32_t length) {
  CTocBuilder toc;
  toc.AddFrames(count, length);
  return toc;
}

TEST(VBRFrameWriter, PatchedLameFrameDescribesTheOutput) {
  const std::vector<std::uint8_t> source = FirstFrame(test::Fixture::kMpeg1L3VbrStereo);
  const std::uint32_t s = 36;
  const CVBRFrameCounts original = ReadVBRFrameCounts(source, VBRFrameKind::Xing, s);
  ASSERT_TRUE(original.lameTag);
  ASSERT_EQ(original.encoderDelay, 576u);
  ASSERT_GT(original.encoderPadding, 0u);

  struct Case {
    bool keepDelay, keepPadding;
    std::optional<std::uint32_t> paddingValue;
    std::optional<bool> info;
    std::uint32_t delay, padding;
    const char* signature;
  } cases[] = {
      {true, false, {}, {}, 576, 0, "Xing"},  // a cut piece at the start of its source
      {false, true, {}, {}, 0, original.encoderPadding, "Xing"},  // ... at its end
      {true, true, 1000, false, 576, 1000, "Xing"},               // a join: last source's padding
      {false, false, {}, true, 0, 0, "Info"},
  };
  const CTocBuilder toc = Frames(1000, 400);
  for (const Case& c : cases) {
    std::vector<std::uint8_t> frame = source;
    COutputVBRInfo info;
    info.frames = 1000;
    info.bytes = 400000;
    info.toc = &toc;
    info.keepEncoderDelay = c.keepDelay;
    info.keepEncoderPadding = c.keepPadding;
    info.paddingValue = c.paddingValue;
    info.infoSignature = c.info;
    ASSERT_TRUE(PatchVBRFrame(frame, VBRFrameKind::Xing, s, info));

    EXPECT_EQ(std::string(frame.begin() + s, frame.begin() + s + 4), c.signature);
    EXPECT_EQ(frame[s + 7], 0x0F);
    EXPECT_EQ(BE(frame, s + 8), 1000u);  // the fixed positions of the counts
    EXPECT_EQ(BE(frame, s + 12), 400000u);
    const CVBRFrameCounts counts = ReadVBRFrameCounts(frame, VBRFrameKind::Xing, s);
    EXPECT_EQ(counts.toc, toc.Build());
    ASSERT_TRUE(counts.lameTag);  // the CRC was recomputed
    EXPECT_EQ(counts.musicLength, frame.size() + 400000);
    EXPECT_EQ(counts.encoderDelay, c.delay);
    EXPECT_EQ(counts.encoderPadding, c.padding);
    // Nothing else of the frame changes: header, side information, quality, encoder text.
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + s, source.begin()));
    EXPECT_TRUE(
        std::equal(frame.begin() + s + 116, frame.begin() + s + 141, source.begin() + s + 116));
  }
}

TEST(VBRFrameWriter, CountsBeyond32BitsAreLeftOutNotWrapped) {
  std::vector<std::uint8_t> frame = FirstFrame(test::Fixture::kMpeg1L3Cbr128Stereo);
  const CTocBuilder toc = Frames(12000000, 418);  // about 5 GB
  COutputVBRInfo info;
  info.frames = toc.Frames();
  info.bytes = toc.Bytes();
  info.toc = &toc;
  ASSERT_TRUE(PatchVBRFrame(frame, VBRFrameKind::Xing, 36, info));
  const CVBRFrameCounts counts = ReadVBRFrameCounts(frame, VBRFrameKind::Xing, 36);
  EXPECT_EQ(counts.frames, 12000000u);
  EXPECT_FALSE(counts.bytes);
  EXPECT_EQ(counts.toc, toc.Build());
  EXPECT_TRUE(counts.lameTag);
  EXPECT_EQ(counts.musicLength, 0u);
}

TEST(VBRFrameWriter, HeaderWithoutCountFieldsGetsThemInsertedBeforeItsTable) {
  // A Xing header of another encoder with only a seek table and a quality value: writing
  // the counts at s+8 and s+12 as they stand would overwrite the table.
  std::vector<std::uint8_t> frame = test::SilentFrame({});
  const std::uint32_t s = 36;
  std::memcpy(&frame[s], "Xing", 4);
  PutBE(frame, s + 4, 0x0C);
  for (int i = 0; i < 100; ++i)
    frame[s + 8 + i] = static_cast<std::uint8_t>(i * 2);
  PutBE(frame, s + 108, 77);

  const CTocBuilder toc = Frames(500, 417);
  COutputVBRInfo info;
  info.frames = 500;
  info.bytes = 500 * 417;
  info.toc = &toc;
  ASSERT_TRUE(PatchVBRFrame(frame, VBRFrameKind::Xing, s, info));
  EXPECT_EQ(BE(frame, s + 4), 0x0Fu);
  EXPECT_EQ(BE(frame, s + 8), 500u);
  EXPECT_EQ(BE(frame, s + 12), 500u * 417);
  const auto expected = toc.Build();
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), frame.begin() + s + 16));
  EXPECT_EQ(BE(frame, s + 116), 77u);
  EXPECT_TRUE(std::all_of(frame.begin() + s + 120, frame.end(), [](auto b) { return b == 0; }));

  // A header that cannot hold what it claims is refused and left as it was.
  std::vector<std::uint8_t> tiny(s + 20, 0);
  std::memcpy(&tiny[s], "Xing", 4);
  PutBE(tiny, s + 4, 0x0F);
  const std::vector<std::uint8_t> before = tiny;
  EXPECT_FALSE(PatchVBRFrame(tiny, VBRFrameKind::Xing, s, info));
  EXPECT_EQ(tiny, before);
}

TEST(VBRFrameWriter, VbriCountsDelayAndTable) {
  std::vector<std::uint8_t> frame = test::SilentFrame({});
  const std::uint32_t s = 36;
  std::memcpy(&frame[s], "VBRI", 4);
  PutBE(frame, s + 4, 1, 2);     // version
  PutBE(frame, s + 6, 1105, 2);  // delay
  PutBE(frame, s + 8, 75, 2);    // quality
  PutBE(frame, s + 10, 123456);  // bytes
  PutBE(frame, s + 14, 999);     // frames
  PutBE(frame, s + 18, 9, 2);    // table entries - 1
  PutBE(frame, s + 20, 1, 2);    // scale
  PutBE(frame, s + 22, 2, 2);    // entry size
  PutBE(frame, s + 24, 100, 2);  // frames per entry

  const CTocBuilder toc = Frames(200, 400);
  COutputVBRInfo info;
  info.frames = 200;
  info.bytes = 80000;
  info.toc = &toc;
  info.vbriExtraBytes = 1000;
  ASSERT_TRUE(PatchVBRFrame(frame, VBRFrameKind::VBRI, s, info));
  EXPECT_EQ(BE(frame, s + 10), 81000u);
  EXPECT_EQ(BE(frame, s + 14), 200u);
  EXPECT_EQ(BE(frame, s + 6, 2), 0u);
  EXPECT_EQ(BE(frame, s + 8, 2), 75u);
  EXPECT_EQ(BE(frame, s + 24, 2), 20u);
  std::uint64_t sum = 0;
  for (int j = 0; j < 10; ++j) {
    EXPECT_EQ(BE(frame, s + 26 + 2 * j, 2), 8000u) << j;
    sum += BE(frame, s + 26 + 2 * j, 2);
  }
  EXPECT_EQ(sum, 80000u);
  const CVBRFrameCounts counts = ReadVBRFrameCounts(frame, VBRFrameKind::VBRI, s);
  EXPECT_EQ(counts.bytes, 81000u);
  EXPECT_EQ(counts.frames, 200u);

  info.keepEncoderDelay = true;
  PutBE(frame, s + 6, 1105, 2);
  ASSERT_TRUE(PatchVBRFrame(frame, VBRFrameKind::VBRI, s, info));
  EXPECT_EQ(BE(frame, s + 6, 2), 1105u);
}

TEST(VBRFrameWriter, FreshFrameKeepsTheHeaderAndClearsTheRest) {
  const std::vector<std::uint8_t> audio = FirstFrame(test::Fixture::kMpeg1L3Cbr128NoTag);
  const CMPAHeader header(audio.data(), "");
  for (bool info : {true, false}) {
    std::vector<std::uint8_t> frame = audio;
    ASSERT_TRUE(BuildFreshVBRFrame(frame, header, info, 1234, 567890));
    const std::uint32_t t = 4 + header.sideInfoSize();
    EXPECT_TRUE(std::equal(frame.begin(), frame.begin() + 4, audio.begin()));
    EXPECT_TRUE(std::all_of(frame.begin() + 4, frame.begin() + t, [](auto b) { return b == 0; }));
    EXPECT_EQ(std::string(frame.begin() + t, frame.begin() + t + 4), info ? "Info" : "Xing");
    EXPECT_EQ(BE(frame, t + 4), 3u);
    EXPECT_EQ(BE(frame, t + 8), 1234u);
    EXPECT_EQ(BE(frame, t + 12), 567890u);
    EXPECT_TRUE(std::all_of(frame.begin() + t + 16, frame.end(), [](auto b) { return b == 0; }));
  }
  // A byte count over 32 bits is left out and its flag cleared.
  std::vector<std::uint8_t> frame = audio;
  ASSERT_TRUE(BuildFreshVBRFrame(frame, header, false, 10, 1ull << 33));
  EXPECT_EQ(BE(frame, 36 + 4), 1u);
  EXPECT_EQ(BE(frame, 36 + 8), 10u);
}

TEST(VBRFrameWriter, DecoderTakesAFreshFrameForAnInfoFrame) {
  // The fresh frame replaces the first audio frame of a file: libmpg123 must skip it (it
  // does so only when the side information is zero) and still find every other frame; a
  // protected frame keeps a valid CRC.
  for (test::Fixture fixture :
       {test::Fixture::kMpeg1L3Cbr128NoTag, test::Fixture::kMpeg1L3CrcStereo,
        test::Fixture::kMpeg25L3Cbr32Mono}) {
    SCOPED_TRACE(test::FixtureName(fixture));
    const fs::path source = test::GetFixture(fixture);
    std::vector<std::uint8_t> file = test::ReadFileBytes(source);
    CMPAHeader header(file.data(), "");
    const std::size_t tag = 4 + header.sideInfoSize();
    const std::string first(file.begin() + tag, file.begin() + tag + 4);
    if (first == "Info" || first == "Xing") {  // replace the first audio frame instead
      file.erase(file.begin(), file.begin() + header.frameLength());
      header = CMPAHeader(file.data(), "");
    }
    const std::size_t at = 0;
    const std::int64_t frames = *test::Mpg123FrameCount(source);
    std::span<std::uint8_t> frame(file.data() + at, header.frameLength());
    ASSERT_TRUE(BuildFreshVBRFrame(frame, header, false, frames - 1, file.size() - frame.size()));
    if (header.crcProtected) {
      std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, frame.subspan(2, 2), 16);
      crc =
          MpegCrc16Bits(crc, frame.subspan(6, header.sideInfoSize()), header.sideInfoSize() * 8ull);
      EXPECT_EQ(crc, frame[4] << 8 | frame[5]);
    }
    test::TempDir dir;
    test::WriteFileBytes(dir / "fresh.mp3", file);
    EXPECT_EQ(test::Mpg123FrameCount(dir / "fresh.mp3"), frames - 1);
    const test::DecodedAudio decoded = test::DecodeWithMpg123(dir / "fresh.mp3");
    ASSERT_TRUE(decoded.ok);
    EXPECT_EQ(decoded.frames, frames - 1);
  }
}

TEST(VBRFrameWriter, FreshFrameIsRefusedWhereItCannotBeAnInfoFrame) {
  // MPEG-2 Layer III, 8 kbit/s at 24000 Hz: 24 bytes, too short for the header.
  std::vector<std::uint8_t> shortFrame =
      test::SilentFrame({.versionIndex = 2, .bitrateIndex = 1, .rateIndex = 1});
  ASSERT_EQ(shortFrame.size(), 24u);
  EXPECT_FALSE(BuildFreshVBRFrame(shortFrame, CMPAHeader(shortFrame.data(), ""), false, 1, 1));
  // Layers I and II: decoders play such a frame as audio.
  for (int layerBits : {2, 3}) {
    std::vector<std::uint8_t> frame =
        test::SilentFrame({.layerBits = layerBits, .bitrateIndex = 12});
    EXPECT_FALSE(BuildFreshVBRFrame(frame, CMPAHeader(frame.data(), ""), false, 1, 1));
  }
  // A frame that is not its header's length.
  std::vector<std::uint8_t> cut = FirstFrame(test::Fixture::kMpeg1L3Cbr128NoTag);
  const CMPAHeader header(cut.data(), "");
  cut.resize(100);
  EXPECT_FALSE(BuildFreshVBRFrame(cut, header, false, 1, 1));
}

}  // namespace
}  // namespace sundrel
