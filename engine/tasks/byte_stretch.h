// A stretch of a file's bytes, by offset and length.
#pragma once

#include <cstdint>

namespace sundrel {

struct ByteStretch {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  std::uint64_t EndOffset() const { return offset + length; }
  bool operator==(const ByteStretch&) const = default;
};

}  // namespace sundrel
