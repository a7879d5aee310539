// The silent frame a lossless join puts between its sources, made from the first audio
// frame of the first source so that it matches the stream (version, layer, sampling
// frequency, channel mode).
//
// Layer III: the header's bitrate index becomes 1 (the lowest bitrate of the version) and
// every granule's global_gain becomes 0, so that whatever main data follows decodes to
// silence; a CRC over header bytes 2-3 and the side information is recomputed. The frame
// is exactly the frameLength of its rewritten header, main data taken from the source
// frame's bytes (zero when the source frame is shorter).
// Layer I and II: the source frame's own header (same bitrate) followed by zero bits: an
// all-zero bit allocation carries no samples and decodes to silence; the CRC (over header
// bytes 2-3 and the bit allocation) is recomputed when the frame is protected.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/mpa/mpa_header.h"

namespace sundrel {

// Builds the silent frame from `sourceFrame`, the bytes of a frame whose parsed header is
// `source` (normally the whole frame; fewer bytes are zero-filled, extra ones ignored).
// The result is the frameLength of its own header (the first 4 bytes of the result); it is
// empty when sourceFrame holds fewer than 4 bytes.
std::vector<std::uint8_t> BuildSilentFrame(std::span<const std::uint8_t> sourceFrame,
                                           const CMPAHeader& source);

// Number of bits the Layer I/II CRC covers after header bytes 2-3: the bit allocation of
// every subband and channel (scale factor selection is absent when nothing is allocated).
std::uint32_t LayerI_IIAllocationBits(const CMPAHeader& header);

}  // namespace sundrel
