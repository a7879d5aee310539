// A source whose every frame can be told apart, for the cutter's tests.
#pragma once

#include <cstdint>
#include <filesystem>
#include <vector>

#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"

namespace sundrel::test {

// A file of `count` silent MPEG-1 Layer III frames (128 kbit/s, 44100 Hz stereo) that each
// carry their own number in bytes the decoder never reads, so that every frame differs.
inline std::filesystem::path NumberedFrames(const std::filesystem::path& file, int count) {
  std::vector<std::uint8_t> bytes;
  FrameFields fields;
  for (int i = 0; i < count; ++i) {
    fields.padding = i % 3 == 2;
    auto frame = SilentFrame(fields);
    for (int b = 0; b < 4; ++b)
      frame[frame.size() - 1 - b] = static_cast<std::uint8_t>(i >> (8 * b));
    Append(bytes, frame);
  }
  WriteFileBytes(file, bytes);
  return file;
}

}  // namespace sundrel::test
