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

void ClearBits(std::vector<std::uint8_t>& bytes, std::uint64_t firstBit, std::uint32_t count) {
  for (std::uint64_t bit = firstBit; bit < firstBit + count; ++bit) {
    const std::uint64_t index = bit / 8;
    if (index >= bytes.size())
      return;
    bytes[index] &= static_cast<std::uint8_t>(~(0x80u >> (bit % 8)));
  }
}

void StoreCrc(std::vector<std::uint8_t>& frame, std::uint16_t crc) {
  frame[4] = static_cast<std::uint8_t>(crc >> 8);
  frame[5] = static_cast<std::uint8_t>(crc & 0xFF);
}

std::vector<std::uint8_t> BuildLayerIIISilence(std::span<const std::uint8_t> sourceFrame) {
  std::uint8_t header[4] = {sourceFrame[0], sourceFrame[1], sourceFrame[2], sourceFrame[3]};
  header[2] = static_cast<std::uint8_t>((header[2] & 0x0F) | 0x10);  // bitrate index 1
  const std::optional<CMPAHeader> silent = CMPAHeader::TryParse(header);
  if (!silent)
    return {};
  const std::uint32_t length = silent->frameLength();
  std::vector<std::uint8_t> frame(length, 0);
  std::copy_n(sourceFrame.begin(), std::min<std::size_t>(length, sourceFrame.size()),
              frame.begin());
  frame[2] = header[2];

  // Side information: main_data_begin, private bits and (MPEG-1) scfsi come first, then one
  // field per granule and channel whose bits 21-28 are global_gain.
  const std::uint32_t sideStart = silent->crcProtected ? 6 : 4;
  const bool mono = silent->IsSingleChannel();
  const std::uint32_t channels = mono ? 1 : 2;
  const std::uint64_t base = (sideStart + 1) * 8ull;  // counting from the second side byte
  if (!silent->lsf) {
    const std::uint64_t first = base + (mono ? 10 : 12);
    for (std::uint32_t field = 0; field < 2 * channels; ++field)
      ClearBits(frame, first + field * 59ull + 21, 8);
  } else {
    const std::uint64_t first = base + (mono ? 1 : 2);
    for (std::uint32_t field = 0; field < channels; ++field)
      ClearBits(frame, first + field * 63ull + 21, 8);
  }

  if (silent->crcProtected) {
    const std::uint32_t sideSize = silent->sideInfoSize();
    if (frame.size() < 6 + sideSize)
      return {};
    std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(frame).subspan(2, 2), 16);
    crc = MpegCrc16Bits(crc, std::span(frame).subspan(6, sideSize), sideSize * 8ull);
    StoreCrc(frame, crc);
  }
  return frame;
}

std::vector<std::uint8_t> BuildLayerI_IISilence(std::span<const std::uint8_t> sourceFrame,
                                                const CMPAHeader& source) {
  std::vector<std::uint8_t> frame(source.frameLength(), 0);
  if (frame.size() < 6)
    return {};
  std::copy_n(sourceFrame.begin(), 4, frame.begin());
  if (source.crcProtected) {
    std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(frame).subspan(2, 2), 16);
    crc = MpegCrc16ZeroBits(crc, LayerI_IIAllocationBits(source));
    StoreCrc(frame, crc);
  }
  return frame;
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
  if (source.layer == MpegLayer::kIII)
    return BuildLayerIIISilence(sourceFrame);
  return BuildLayerI_IISilence(sourceFrame, source);
}

}  // namespace sundrel
