// Bounds arithmetic for locators that work inward from the ends of a byte range: every
// size read from a file goes through these before it becomes an offset, so that no
// offset wraps below zero or leaves the range.
#pragma once

#include <cstdint>
#include <optional>

namespace sundrel {

// Whether `count` bytes fit between `begin` and `end`.
constexpr bool RangeHolds(std::uint64_t begin, std::uint64_t end, std::uint64_t count) {
  return end >= begin && end - begin >= count;
}

// Offset of the `count` bytes that end at `end`, when they do not reach below `begin`.
constexpr std::optional<std::uint64_t> TailOffset(std::uint64_t begin, std::uint64_t end,
                                                  std::uint64_t count) {
  if (!RangeHolds(begin, end, count))
    return std::nullopt;
  return end - count;
}

}  // namespace sundrel
