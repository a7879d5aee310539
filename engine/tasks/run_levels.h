// The block levels of one run of decoded frames, measured as its samples arrive: blocks of a
// fixed number of interleaved samples counted from the run's first frame, so that the runs'
// levels laid end to end are one decoder's levels of the whole section.
//
// Threads: one object per run, used by that run's thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace sundrel {

class RunLevels {
 public:
  explicit RunLevels(std::size_t blockSize);

  // The number of samples in the blocks completed by this call.
  std::size_t Add(std::span<const std::int32_t> samples);
  // Measures a short last block (only the section's last block may be short); returns its
  // sample count.
  std::size_t Finish();
  std::vector<float>& Levels() { return levels_; }

 private:
  std::size_t blockSize_;
  std::vector<std::int32_t> partial_;
  std::vector<float> levels_;
};

}  // namespace sundrel
