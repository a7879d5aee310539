// The two CRC-16 flavours of MPEG audio files, checked against what real encoders wrote:
// frame CRCs of Layer I, II and III streams, and the LAME tag's CRC.
#include <gtest/gtest.h>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/crc16.h"
#include "engine/tasks/silent_frame.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Reads `count` bits from `bytes` starting at bit `position` (most significant bit first).
std::uint32_t Bits(std::span<const std::uint8_t> bytes, std::uint64_t& position, int count) {
  // Accumulates the bits into `value` most significant first and advances the caller's `position`
  // by `count`, so successive calls read consecutive fields. Example: bytes {0xA5} from bit 0 with
  // count 3 reads 1, 0, 1 and gives 5, leaving position at 3.
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i, ++position)
    value = (value << 1) | ((bytes[position / 8] >> (7 - position % 8)) & 1);
  return value;
}

// Bits of allocation per subband of the Layer II tables (ISO/IEC 11172-3 B.2a-d,
// 13818-3 B.1), written out here independently of the code under test.
int LayerIIAllocationBits(int table, int subband) {
  // Maps an allocation table index and a subband to a field width. Example: table 0, subband 11
  // gives 3 bits; table 2, subband 1 gives 4; any index above 3 takes the last shape.
  switch (table) {
    case 0:
    case 1:
      return subband < 11 ? 4 : subband < 23 ? 3 : 2;
    case 2:
    case 3:
      return subband < 2 ? 4 : 3;
    default:
      return subband < 4 ? 4 : subband < 11 ? 3 : 2;
  }
}

// The number of bits after the header (and CRC) that a Layer I/II CRC covers: the
// allocation and, in Layer II, the scale factor selection of every allocated subband.
std::uint64_t ProtectedBits(std::span<const std::uint8_t> frame, const CMPAHeader& header) {
  const int channels = header.IsSingleChannel() ? 1 : 2;
  // Counting starts after the 4-byte header and 2-byte CRC (48 bits), and the result subtracts
  // them, so the count is relative to byte 6 of the frame.
  std::uint64_t position = 6 * 8;
  if (header.layer == MpegLayer::kI) {
    // In channel mode 1, subbands from the intensity bound up carry a single shared 4-bit field.
    // Example: stereo with bound 8 reads 8×2×4 + 24×4 = 160 bits.
    const int bound = header.channelMode == 1 ? header.intensityBound : 32;
    for (int subband = 0; subband < 32; ++subband)
      for (int ch = 0; ch < (subband < bound ? channels : 1); ++ch)
        Bits(frame, position, 4);
    // The field values are discarded; only how far `position` moved matters for Layer I.
    return position - 6 * 8;
  }
  // Number of coded subbands for each allocation table, indexed by `allocationTable`.
  const int limits[] = {27, 30, 8, 12, 30};
  const int limit = limits[header.allocationTable];
  // The bound is capped at the table's limit so shared fields are never counted past the last
  // coded subband.
  const int bound = header.channelMode == 1 ? std::min<int>(header.intensityBound, limit) : limit;
  // Allocations are kept because the scale factor selection below is read only for subbands with a
  // non-zero allocation.
  std::vector<std::vector<std::uint32_t>> allocation(limit, std::vector<std::uint32_t>(2, 0));
  for (int subband = 0; subband < limit; ++subband) {
    const int bits = LayerIIAllocationBits(header.allocationTable, subband);
    if (subband < bound) {
      for (int ch = 0; ch < channels; ++ch)
        allocation[subband][ch] = Bits(frame, position, bits);
    } else {
      // A shared field is copied to both slots so the selection loop treats each channel's
      // allocation as that shared value.
      allocation[subband][0] = allocation[subband][1] = Bits(frame, position, bits);
    }
  }
  // Each allocated subband and channel adds a 2-bit scale factor selection; with one channel only
  // slot 0 is consulted.
  for (int subband = 0; subband < limit; ++subband)
    for (int ch = 0; ch < channels; ++ch)
      if (allocation[subband][ch] != 0)
        Bits(frame, position, 2);
  return position - 6 * 8;
}

// The CRC sits big-endian in bytes 4 and 5, right after the header; only meaningful for frames
// with `crcProtected` set.
std::uint16_t StoredCrc(std::span<const std::uint8_t> frame) {
  return static_cast<std::uint16_t>(frame[4] << 8 | frame[5]);
}

// Every CRC-protected frame of `file` (at most `limit`), with its header.
struct ProtectedFrame {
  std::vector<std::uint8_t> bytes;
  CMPAHeader header;
};
// Walks frames from the first one located and copies the protected ones out of the file's bytes by
// their offsets. Only kept frames count toward `limit`, so unprotected frames never shorten the
// sample.
std::vector<ProtectedFrame> ProtectedFrames(const fs::path& file, int limit = 40) {
  const std::vector<std::uint8_t> data = test::ReadFileBytes(file);
  std::vector<ProtectedFrame> frames;
  CMPASource source(file.string());
  for (std::optional<CMPAFrameRef> frame = source.LocateFrame(FrameSearch::First);
       frame && static_cast<int>(frames.size()) < limit;
       frame = source.LocateFrame(FrameSearch::Next, &*frame)) {
    if (!frame->header.crcProtected)
      continue;
    frames.push_back(
        {std::vector<std::uint8_t>(data.begin() + frame->offset, data.begin() + frame->EndOffset()),
         frame->header});
  }
  return frames;
}

// The CRC starts over header bytes 2 and 3; its result is passed as the start value of the next
// `MpegCrc16Bits` call, which continues the same CRC over the protected data.
std::uint16_t HeaderCrc(std::span<const std::uint8_t> frame) {
  return MpegCrc16Bits(kMpegCrcInit, frame.subspan(2, 2), 16);
}

TEST(FrameCrc, LayerIIIMatchesEncoderOverHeaderAndSideInformation) {
  for (const fs::path& file :
       {test::GetFixture(test::Fixture::kMpeg1L3CrcStereo),
        test::CorpusDir() / "fq/mp3-frame-mono-crc",
        test::CorpusDir() / "node-taglib-sharp/sample_v2_3_ext_header.mp3"}) {
    SCOPED_TRACE(file.string());
    const std::vector<ProtectedFrame> frames = ProtectedFrames(file);
    ASSERT_FALSE(frames.empty());
    for (const ProtectedFrame& frame : frames) {
      // Layer III protection covers the side information, whose byte size comes from the header;
      // it is passed as a bit count.
      const std::uint32_t side = frame.header.sideInfoSize();
      const std::uint16_t crc = MpegCrc16Bits(HeaderCrc(frame.bytes),
                                              std::span(frame.bytes).subspan(6, side), side * 8ull);
      if (std::string(reinterpret_cast<const char*>(&frame.bytes[frame.header.vbrTagOffset()]),
                      4) == "Info")
        continue;  // LAME leaves the CRC of its info frame unset
      EXPECT_EQ(crc, StoredCrc(frame.bytes));
    }
  }
}

TEST(FrameCrc, LayerIAndIIMatchEncoderOverAllocationAndScaleFactorSelection) {
  // The same tone at three sample rates, so that equal bitrates select different allocation tables
  // (tables 2, 3 and 4 at 64 kbit/s below).
  const fs::path wav48 = test::MakeWav("crc_tone_48000_2.wav", 48000, 2,
                                       {"synth", "2", "sine", "300-1200", "vol", "0.5"});
  const fs::path wav32 = test::MakeWav("crc_tone_32000_2.wav", 32000, 2,
                                       {"synth", "2", "sine", "300-1200", "vol", "0.5"});
  const fs::path wav24 = test::MakeWav("crc_tone_24000_2.wav", 24000, 2,
                                       {"synth", "2", "sine", "300-1200", "vol", "0.5"});
  struct Case {
    fs::path file;
    int table;  // expected allocation table, -1 for Layer I
  } cases[] = {
      {test::CorpusDir() / "minimp3/l1-fl2.bit", -1},  // joint stereo, bound < 32
      {test::CorpusDir() / "minimp3/l2-fl11.bit", 1},
      {test::MakeEncoded("l2_crc_48k_192.mp2", wav48, "twolame", {"-p", "-b", "192"}), 0},
      {test::MakeEncoded("l2_crc_48k_64.mp2", wav48, "twolame", {"-p", "-b", "64"}), 2},
      {test::MakeEncoded("l2_crc_32k_64.mp2", wav32, "twolame", {"-p", "-b", "64"}), 3},
      {test::MakeEncoded("l2_crc_24k_64.mp2", wav24, "twolame", {"-p", "-b", "64"}), 4},
      {test::MakeEncoded("l2_crc_48k_js.mp2", wav48, "twolame",
                         {"-p", "-b", "128", "--mode", "joint"}),
       0},
      {test::MakeEncoded("l2_crc_48k_mono.mp2", wav48, "twolame",
                         {"-p", "-b", "96", "--mode", "mono"}),
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    const std::vector<ProtectedFrame> frames = ProtectedFrames(c.file);
    ASSERT_FALSE(frames.empty());
    for (const ProtectedFrame& frame : frames) {
      if (c.table >= 0) {
        // Checks that each case really exercises the table it names before its CRC is compared.
        ASSERT_EQ(frame.header.allocationTable, c.table);
      }
      const std::uint64_t bits = ProtectedBits(frame.bytes, frame.header);
      // The whole rest of the frame is passed, but `bits` limits the CRC to the allocation and
      // selection fields.
      const std::uint16_t crc =
          MpegCrc16Bits(HeaderCrc(frame.bytes), std::span(frame.bytes).subspan(6), bits);
      EXPECT_EQ(crc, StoredCrc(frame.bytes));
    }
    // What the silent frame relies on: the allocation alone spans this many bits.
    const CMPAHeader& header = frames.front().header;
    if (header.layer == MpegLayer::kI) {
      // Eight bits below the bound are two 4-bit fields per subband, so this expects a two-channel
      // stream. Example: bound 32 gives 256 bits.
      const int bound = header.channelMode == 1 ? header.intensityBound : 32;
      EXPECT_EQ(LayerI_IIAllocationBits(header),
                static_cast<std::uint32_t>(bound * 8 + (32 - bound) * 4));
    } else {
      // The allocation widths are summed here without the scale factor selections that
      // `ProtectedBits` also counts. Example: table 2 in stereo without joint coding gives 2×4×2 +
      // 6×3×2 = 52 bits.
      std::uint32_t bits = 0;
      const int limits[] = {27, 30, 8, 12, 30};
      const int limit = limits[header.allocationTable];
      const int bound =
          header.channelMode == 1 ? std::min<int>(header.intensityBound, limit) : limit;
      const int channels = header.IsSingleChannel() ? 1 : 2;
      for (int subband = 0; subband < limit; ++subband)
        bits += LayerIIAllocationBits(header.allocationTable, subband) *
                (subband < bound ? channels : 1);
      EXPECT_EQ(LayerI_IIAllocationBits(header), bits);
    }
  }
}

TEST(FrameCrc, LameTagCrcIsCrc16ArcOverTheFrameUpToTheCrcField) {
  for (test::Fixture fixture :
       {test::Fixture::kMpeg1L3Cbr128Stereo, test::Fixture::kMpeg1L3VbrStereo,
        test::Fixture::kMpeg2L3VbrStereo, test::Fixture::kMpeg2L3Cbr64Mono}) {
    SCOPED_TRACE(test::FixtureName(fixture));
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(test::GetFixture(fixture));
    const CMPAHeader header(bytes.data(), "");
    // The "LAME" string is expected 120 bytes past the VBR tag's offset; the CRC field lies 34
    // bytes further in, big-endian, and covers every byte of the frame before it.
    const std::size_t tag = header.vbrTagOffset() + 120;
    ASSERT_EQ(std::string(bytes.begin() + tag, bytes.begin() + tag + 4), "LAME");
    const std::uint16_t stored = static_cast<std::uint16_t>(bytes[tag + 34] << 8 | bytes[tag + 35]);
    EXPECT_EQ(LameCrc16(std::span(bytes).first(tag + 34)), stored);
  }
  // The check value of CRC-16/ARC.
  const std::string check = "123456789";
  EXPECT_EQ(LameCrc16(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size())),
            0xBB3D);
}

}  // namespace
}  // namespace sundrel
