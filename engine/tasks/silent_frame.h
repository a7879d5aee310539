// The silent frame a lossless join puts between its sources, made from the first audio
// frame of the first source so that it matches the stream (version, layer, sampling
// frequency, channel mode, CRC protection).
//
// It is a frame in its own right, not a source frame with its gains turned down: its
// header announces the lowest bitrate of its version and layer whose frame still holds the
// header, the CRC and the side information (Layer III) or the bit allocation (Layers I and
// II), and everything after the header (and CRC) is zero. For Layer III that means
// main_data_begin 0 and every granule's part2_3_length and big_values 0: the frame takes
// nothing from the bit reservoir and declares no main data, so a decoder reads no
// Huffman data and outputs zeros. For Layers I and II every allocation is 0, so the frame
// carries no samples at all. A protected frame gets the CRC of its own protected bits.
// Sampling frequency, padding, private bit, channel mode and mode extension are those of
// the frame it is made from.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/mpa/mpa_header.h"

namespace sundrel {

// Builds the silent frame from the header of `sourceFrame`, a frame whose parsed header is
// `source` (only its first 4 bytes are read). The result is the frameLength of its own
// header (its first 4 bytes); it is empty when sourceFrame holds fewer than 4 bytes or no
// bitrate of the version and layer gives a frame long enough.
std::vector<std::uint8_t> BuildSilentFrame(std::span<const std::uint8_t> sourceFrame,
                                           const CMPAHeader& source);

// Number of bits the Layer I/II CRC covers after header bytes 2-3: the bit allocation of
// every subband and channel (scale factor selection is absent when nothing is allocated).
std::uint32_t LayerI_IIAllocationBits(const CMPAHeader& header);

}  // namespace sundrel
