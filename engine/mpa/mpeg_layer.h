// The layer of an MPEG audio stream, numbered as its name says wherever a layer is held:
// frame headers, list rows, output extensions and the command line's JSON.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace sundrel {

enum class MpegLayer : std::uint8_t { kI = 1, kII = 2, kIII = 3 };

// The layer a header's two layer bits code (01 III, 10 II, 11 I); none for the reserved 00.
constexpr std::optional<MpegLayer> MpegLayerFromHeaderBits(unsigned bits) {
  switch (bits & 3u) {
    case 1:
      return MpegLayer::kIII;
    case 2:
      return MpegLayer::kII;
    case 3:
      return MpegLayer::kI;
    default:
      return std::nullopt;
  }
}

// The layer of a number 1-3 (libmpg123's frame info counts that way); none for any other.
constexpr std::optional<MpegLayer> MpegLayerFromNumber(int number) {
  if (number < 1 || number > 3)
    return std::nullopt;
  return static_cast<MpegLayer>(number);
}

// The layer's number, 1-3.
constexpr int MpegLayerNumber(MpegLayer layer) {
  return static_cast<int>(layer);
}

// Row 0-2 of a table by layer (Layer I first).
constexpr std::size_t MpegLayerIndex(MpegLayer layer) {
  return static_cast<std::size_t>(layer) - 1;
}

}  // namespace sundrel
