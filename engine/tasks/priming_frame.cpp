/*
 * Builds a silent Layer III frame that carries given bytes at the end of its main data, starting
 * from a source frame's header. It tries bitrate indexes from lowest to highest and parses each
 * candidate header. It returns the first frame long enough to hold the CRC, the side information
 * and the bytes.
 */
#include "engine/tasks/priming_frame.h"

#include <algorithm>
#include <optional>

#include "engine/tasks/crc16.h"

namespace sundrel {

std::vector<std::uint8_t> BuildPrimingFrame(std::span<const std::uint8_t, 4> headerBytes,
                                            std::span<const std::uint8_t> borrowed) {
  std::uint8_t bytes[4] = {headerBytes[0], headerBytes[1], headerBytes[2], headerBytes[3]};
  // Indexes 0 and 15 are not tried. The mask 0x0D keeps the sampling-frequency and private bits
  // and clears the padding bit.
  for (std::uint8_t index = 1; index <= 14; ++index) {
    bytes[2] = static_cast<std::uint8_t>((index << 4) | (headerBytes[2] & 0x0D));
    const std::optional<CMPAHeader> header = CMPAHeader::TryParse(bytes);
    if (!header || header->layer != MpegLayer::kIII)
      return {};
    const std::uint32_t sideStart = header->crcProtected ? 6 : 4;
    const std::uint32_t mainStart = sideStart + header->sideInfoSize();
    const std::uint32_t length = header->frameLength();
    // Comparing before subtracting keeps the unsigned difference from wrapping.
    if (length < mainStart || length - mainStart < borrowed.size())
      continue;
    std::vector<std::uint8_t> frame(length, 0);
    std::copy(std::begin(bytes), std::end(bytes), frame.begin());
    std::copy(borrowed.begin(), borrowed.end(),
              frame.end() - static_cast<std::ptrdiff_t>(borrowed.size()));
    if (header->crcProtected) {
      // The CRC covers header bytes 2 and 3 and then the side information, which is all zero bits
      // here.
      std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, std::span(frame).subspan(2, 2), 16);
      crc = MpegCrc16ZeroBits(crc, std::uint64_t{header->sideInfoSize()} * 8);
      frame[4] = static_cast<std::uint8_t>(crc >> 8);
      frame[5] = static_cast<std::uint8_t>(crc & 0xFF);
    }
    return frame;
  }
  return {};
}

}  // namespace sundrel
