// A generated Layer III frame that stands in for the oldest lead-in frames of a gapless
// piece where the bytes its first frames borrow (main_data_begin, up to 511 bytes) lie
// further back than whole frames can reach within the LAME tag's 12-bit delay: low-bitrate
// frames carry few bytes each, so the reservoir may span many of them.
//
// The frame's side information is all zero (main_data_begin 0, no Huffman bits, global gain
// 0), so it decodes to silence; its main-data area ends with exactly the bytes the next
// frame borrows, and its bitrate index is the lowest whose frame has room for them.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/mpa/mpa_header.h"

namespace sundrel {

// Builds the frame from `headerBytes`, the 4 header bytes of a source frame (version,
// sampling frequency, channel mode and protection are kept; the padding bit is cleared and
// the bitrate index replaced; a protected frame gets its CRC), with `borrowed` at the end
// of its main data. Empty when no bitrate of the version has room for `borrowed` or the
// header is no Layer III header.
std::vector<std::uint8_t> BuildPrimingFrame(std::span<const std::uint8_t, 4> headerBytes,
                                            std::span<const std::uint8_t> borrowed);

}  // namespace sundrel
