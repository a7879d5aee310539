#include "engine/tasks/silent_frame.h"

#include <algorithm>
#include <optional>

#include "engine/tasks/crc16.h"

namespace sundrel {

namespace {

// Layer II bits of allocation per subband: (first subband of a band, bits) pairs for each
// allocation table 0 to 4, and the table's subband limit.
struct AllocationBand {
  std::uint32_t untilSubband;  // exclusive
  std::uint32_t bits;
};
struct AllocationTable {
  std::uint32_t subbandLimit;
  AllocationBand bands[3];
};
constexpr AllocationTable kLayerIITables[5] = {
    {27, {{11, 4}, {23, 3}, {27, 2}}},  // MPEG-1, 56-80 kbit/s per channel, or 48 kHz
    {30, {{11, 4}, {23, 3}, {30, 2}}},  // MPEG-1, 96-192 kbit/s per channel at 44.1/32 kHz
    {8, {{2, 4}, {8, 3}, {8, 3}}},      // MPEG-1, 32-48 kbit/s per channel
    {12, {{2, 4}, {12, 3}, {12, 3}}},   // MPEG-1, 32-48 kbit/s per channel at 32 kHz
    {30, {{4, 4}, {11, 3}, {30, 2}}},   // MPEG-2 and 2.5 (lower sampling frequencies)
};

std::uint32_t LayerIIBitsOfSubband(const AllocationTable& table, std::uint32_t subband) {
  for (const AllocationBand& band : table.bands)
    if (subband < band.untilSubband)
      return band.bits;
  return 0;
}

void StoreCrc(std::vector<std::uint8_t>& frame, std::uint16_t crc) {
  frame[4] = static_cast<std::uint8_t>(crc >> 8);
  frame[5] = static_cast<std::uint8_t>(crc & 0xFF);
}

// Bits after the header (and CRC) that a frame of `header` must hold for its decoder to
// find nothing in it: the whole side information (Layer III) or every allocation field.
// They are also the bits its CRC covers after header bytes 2-3.
std::uint64_t SilentPayloadBits(const CMPAHeader& header) {
  if (header.layer == MpegLayer::kIII)
    return header.sideInfoSize() * 8ull;
  return LayerI_IIAllocationBits(header);
}

}  // namespace

std::uint32_t LayerI_IIAllocationBits(const CMPAHeader& header) {
  const bool mono = header.IsSingleChannel();
  const bool jointStereo = header.channelMode == 1;
  if (header.layer == MpegLayer::kI) {
    const std::uint32_t bound =
        jointStereo ? std::min<std::uint32_t>(header.intensityBound, 32) : 32;
    return mono ? 32 * 4 : bound * 8 + (32 - bound) * 4;
  }
  const AllocationTable& table = kLayerIITables[std::min<std::uint32_t>(header.allocationTable, 4)];
  std::uint32_t bound = table.subbandLimit;
  if (jointStereo)
    bound = std::min<std::uint32_t>(header.intensityBound, table.subbandLimit);
  std::uint32_t bits = 0;
  for (std::uint32_t subband = 0; subband < table.subbandLimit; ++subband) {
    const std::uint32_t perChannel = LayerIIBitsOfSubband(table, subband);
    bits += (mono || subband >= bound) ? perChannel : 2 * perChannel;
  }
  return bits;
}

std::vector<std::uint8_t> BuildSilentFrame(std::span<const std::uint8_t> sourceFrame,
                                           const CMPAHeader& source) {
  if (sourceFrame.size() < 4)
    return {};
  // The lowest bitrate index whose frame holds the header, the CRC and the silent side
  // information. Index 0 (free format) has no length of its own; indexes a mode may not
  // use (MPEG-1 Layer II) do not parse.
  const std::uint32_t headerBytes = source.crcProtected ? 6 : 4;
  for (std::uint8_t index = 1; index < 15; ++index) {
    std::uint8_t header[4] = {sourceFrame[0], sourceFrame[1], sourceFrame[2], sourceFrame[3]};
    header[2] = static_cast<std::uint8_t>((header[2] & 0x0F) | (index << 4));
    const std::optional<CMPAHeader> silent = CMPAHeader::TryParse(header);
    if (!silent)
      continue;
    const std::uint64_t needed = headerBytes + (SilentPayloadBits(*silent) + 7) / 8;
    if (silent->frameLength() < needed)
      continue;
    std::vector<std::uint8_t> frame(silent->frameLength(), 0);
    std::copy_n(header, 4, frame.begin());
    if (silent->crcProtected) {
      const std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(frame).subspan(2, 2), 16);
      StoreCrc(frame, MpegCrc16ZeroBits(crc, SilentPayloadBits(*silent)));
    }
    return frame;
  }
  return {};
}

}  // namespace sundrel
