/*
 * Computes two CRC-16 forms. The bit-serial form shifts each input bit into the top of the
 * register, so it can take any bit count, including a partial last byte. The byte-wise reflected
 * form looks each step up in a 256-entry table built at compile time.
 */
#include "engine/tasks/crc16.h"

#include <array>

namespace sundrel {

namespace {

// The bit leaving the top is compared with the input bit, and the polynomial is XORed in only when
// they differ.
std::uint16_t FeedMpegBit(std::uint16_t crc, bool bit) {
  const bool top = (crc & 0x8000) != 0;
  crc = static_cast<std::uint16_t>(crc << 1);
  if (top != bit)
    crc ^= 0x8005;
  return crc;
}

// Reflected 0x8005 is 0xA001.
constexpr std::array<std::uint16_t, 256> MakeArcTable() {
  std::array<std::uint16_t, 256> table{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    table[i] = static_cast<std::uint16_t>(crc);
  }
  return table;
}

constexpr std::array<std::uint16_t, 256> kArcTable = MakeArcTable();

}  // namespace

std::uint16_t MpegCrc16Bits(std::uint16_t crc, std::span<const std::uint8_t> data,
                            std::uint64_t bitCount) {
  const std::uint64_t available = static_cast<std::uint64_t>(data.size()) * 8;
  if (bitCount > available)
    bitCount = available;
  for (std::uint64_t i = 0; i < bitCount; ++i) {
    // Bit i sits in byte i / 8, counted from that byte's top: i = 10 reads bit 5 of data[1].
    const bool bit = (data[i / 8] >> (7 - i % 8)) & 1;
    crc = FeedMpegBit(crc, bit);
  }
  return crc;
}

std::uint16_t MpegCrc16ZeroBits(std::uint16_t crc, std::uint64_t zeroBits) {
  for (std::uint64_t i = 0; i < zeroBits; ++i)
    crc = FeedMpegBit(crc, false);
  return crc;
}

std::uint16_t LameCrc16(std::span<const std::uint8_t> data, std::uint16_t crc) {
  for (std::uint8_t byte : data)
    crc = static_cast<std::uint16_t>((crc >> 8) ^ kArcTable[(crc ^ byte) & 0xFF]);
  return crc;
}

}  // namespace sundrel
