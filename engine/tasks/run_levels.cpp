/*
 * Cuts a stream of interleaved samples into fixed-size blocks and appends one level per block.
 * Samples that do not fill a block wait in partial_ until the next Add or Finish.
 */
#include "engine/tasks/run_levels.h"

#include <algorithm>

#include "engine/tasks/amplitude_analysis.h"

namespace sundrel {

RunLevels::RunLevels(std::size_t blockSize) : blockSize_(blockSize) {
  partial_.reserve(blockSize);
}

std::size_t RunLevels::Add(std::span<const std::int32_t> samples) {
  std::size_t measured = 0;
  while (!samples.empty()) {
    // With nothing pending, whole blocks are measured straight from the input. With a block size
    // of 4, Add of 6 samples measures one block, keeps 2 and returns 4; a following Add of 3
    // completes that block, returns 4 and keeps 1.
    if (partial_.empty() && samples.size() >= blockSize_) {
      levels_.push_back(BlockLevel(samples.first(blockSize_)));
      samples = samples.subspan(blockSize_);
      measured += blockSize_;
      continue;
    }
    const std::size_t take = std::min(blockSize_ - partial_.size(), samples.size());
    partial_.insert(partial_.end(), samples.begin(),
                    samples.begin() + static_cast<std::ptrdiff_t>(take));
    samples = samples.subspan(take);
    if (partial_.size() == blockSize_) {
      levels_.push_back(BlockLevel(partial_));
      partial_.clear();
      measured += blockSize_;
    }
  }
  return measured;
}

std::size_t RunLevels::Finish() {
  const std::size_t count = partial_.size();
  if (count > 0)
    levels_.push_back(BlockLevel(partial_));
  partial_.clear();
  return count;
}

}  // namespace sundrel
