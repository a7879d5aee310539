// Damaged copies of fixture files, the way real files get damaged: a block of random bytes
// inside the audio.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/fixtures.h"

namespace sundrel::test {

// `count` bytes of a fixed random sequence.
inline std::vector<std::uint8_t> RandomBytes(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(count);
  for (std::uint8_t& byte : bytes)
    byte = static_cast<std::uint8_t>(random());
  return bytes;
}

// Writes to `damaged` a copy of `clean` with `count` random bytes put in front of its
// audio frame number `frameIndex` (0: the first). Fails the calling test when the file has
// no such frame.
inline void WriteWithJunkBeforeFrame(const std::filesystem::path& clean, int frameIndex,
                                     std::size_t count, const std::filesystem::path& damaged) {
  std::vector<std::uint8_t> bytes = ReadFileBytes(clean);
  CMPASource source(clean.string());
  std::optional<CMPAFrameRef> frame = GatherSourceFacts(source).firstAudioFrame;
  for (int i = 0; i < frameIndex && frame; ++i)
    frame = source.LocateFrame(FrameSearch::Next, &*frame);
  ASSERT_TRUE(frame) << clean << " has no frame " << frameIndex;
  const std::vector<std::uint8_t> junk = RandomBytes(count, 5);
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset), junk.begin(),
               junk.end());
  WriteFileBytes(damaged, bytes);
}

}  // namespace sundrel::test
