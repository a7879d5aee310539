// Hand-made MPEG audio frames for stream-layer tests: a header from named fields and a
// frame of that header with an all-zero body. A zero body decodes as silence in every
// layer (no bits allocated, no Layer III main data), so such frames are valid audio.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/mpa/mpa_header.h"

namespace sundrel::test {

struct FrameFields {
  int versionIndex = 3;  // 0 MPEG-2.5, 1 reserved, 2 MPEG-2, 3 MPEG-1
  int layerBits = 1;     // as coded: 1 Layer III, 2 Layer II, 3 Layer I, 0 reserved
  bool crc = false;
  int bitrateIndex = 9;  // 128 kbit/s for MPEG-1 Layer III
  int rateIndex = 0;     // 44100 Hz for MPEG-1
  int padding = 0;
  bool privateBit = false;
  int channelMode = 0;  // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int modeExtension = 0;
  bool copyright = false;
  bool original = false;
  int emphasis = 0;
};

inline std::array<std::uint8_t, 4> HeaderBytes(const FrameFields& f) {
  return {
      0xFF,
      static_cast<std::uint8_t>(0xE0 | (f.versionIndex & 3) << 3 | (f.layerBits & 3) << 1 |
                                (f.crc ? 0 : 1)),
      static_cast<std::uint8_t>((f.bitrateIndex & 15) << 4 | (f.rateIndex & 3) << 2 |
                                (f.padding & 1) << 1 | (f.privateBit ? 1 : 0)),
      static_cast<std::uint8_t>((f.channelMode & 3) << 6 | (f.modeExtension & 3) << 4 |
                                (f.copyright ? 8 : 0) | (f.original ? 4 : 0) | (f.emphasis & 3)),
  };
}

// The header followed by zeros up to the frame's length. The fields must make a header
// that CMPAHeader accepts.
inline std::vector<std::uint8_t> SilentFrame(const FrameFields& f) {
  const std::array<std::uint8_t, 4> header = HeaderBytes(f);
  std::vector<std::uint8_t> frame(CMPAHeader(header.data(), "").frameLength(), 0);
  std::copy(header.begin(), header.end(), frame.begin());
  return frame;
}

inline void Append(std::vector<std::uint8_t>& out, const std::vector<std::uint8_t>& bytes) {
  out.insert(out.end(), bytes.begin(), bytes.end());
}

inline void Append(std::vector<std::uint8_t>& out, const std::string& text) {
  out.insert(out.end(), text.begin(), text.end());
}

}  // namespace sundrel::test
