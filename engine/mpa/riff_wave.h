// RIFF/WAVE containers. A WAVE file may carry an MPEG audio stream (format tags 0x0050 MPEG
// and 0x0055 MPEG Layer III) in its "data" chunk; any other format is no MPEG stream, even
// when its samples happen to hold bytes that pass for frame headers.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {

inline constexpr std::uint16_t kWaveFormatMpeg = 0x0050;
inline constexpr std::uint16_t kWaveFormatMpegLayer3 = 0x0055;

struct RiffWaveLayout {
  std::uint16_t formatTag = 0;  // from the "fmt " chunk; 0 when the file has none
  bool hasData = false;         // a "data" chunk was found
  // The "data" chunk's bytes, clipped to the file.
  std::uint64_t dataBegin = 0;
  std::uint64_t dataEnd = 0;

  bool HoldsMpeg() const {
    return hasData && (formatTag == kWaveFormatMpeg || formatTag == kWaveFormatMpegLayer3);
  }
};

// The layout of `stream` when it starts with "RIFF" <size> "WAVE"; nothing otherwise. The
// chunks are walked from offset 12 up to the "data" chunk (chunk sizes are checked against
// the file; a size running past the end ends the walk). Read errors throw CMPAException.
std::optional<RiffWaveLayout> ReadRiffWaveLayout(CMPAStream& stream);

}  // namespace sundrel
