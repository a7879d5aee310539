// The two CRC-16 flavours found in MPEG audio files. Both use the polynomial 0x8005:
//  - the frame CRC of ISO/IEC 11172-3 (after a protected header): initial value 0xFFFF,
//    bits taken most significant first, over header bytes 2-3 and the protected bits;
//  - the LAME tag's CRCs (tag CRC, music CRC): the reflected form ("CRC-16/ARC"),
//    initial value 0, bytes taken least significant bit first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace sundrel {

inline constexpr std::uint16_t kMpegCrcInit = 0xFFFF;

// Feeds `bitCount` bits of `data` (most significant bit of each byte first) into `crc`.
// Bits beyond data.size() * 8 are not read: `bitCount` is capped there.
std::uint16_t MpegCrc16Bits(std::uint16_t crc, std::span<const std::uint8_t> data,
                            std::uint64_t bitCount);
// Feeds `zeroBits` zero bits into `crc` (protected fields that are all zero).
std::uint16_t MpegCrc16ZeroBits(std::uint16_t crc, std::uint64_t zeroBits);

// CRC-16/ARC of `data`, continuing from `crc` (start with 0).
std::uint16_t LameCrc16(std::span<const std::uint8_t> data, std::uint16_t crc = 0);

}  // namespace sundrel
