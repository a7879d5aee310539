// The whole frames of a join source that its LAME delay and padding place outside its
// music. The pieces of a gapless cut overlap by such frames; leaving them out where two
// sources meet gives back the source's frames byte for byte, while the first source keeps
// its leading frames (its delay stays in the joined tag) and the last its trailing ones.
// Ordinary encoder output (a delay under one frame plus the decoder's delay) keeps its
// first frame.
#pragma once

#include <cstdint>

#include "engine/tasks/source_facts.h"

namespace sundrel {

class CMPASource;

struct GaplessJoinTrim {
  std::uint64_t leadingFrames = 0;
  std::uint64_t trailingFrames = 0;
  // Frames from the first audio frame to the end of the audio (walked only when there is a
  // trailing frame to leave out; 0 otherwise).
  std::uint64_t audioFrames = 0;

  // The most frames to copy after the leading ones are left out; 0 when there is no limit.
  std::uint64_t FramesToKeep() const {
    if (trailingFrames == 0)
      return 0;
    const std::uint64_t outside = leadingFrames + trailingFrames;
    return audioFrames > outside ? audioFrames - outside : 1;
  }
};

// Whole frames before a LAME delay's first sample: (delay + 529) / samplesPerFrame, but
// none for a delay below one frame plus 529 (an ordinary encoder's delay); after a
// padding's last: (padding - 529) / samplesPerFrame (none when padding < one frame + 529).
std::uint64_t FramesBeforeMusic(std::uint32_t delay, int samplesPerFrame);
std::uint64_t FramesAfterMusic(std::uint32_t padding, int samplesPerFrame);

// The trim of `source` in a join: leading frames unless it is the join's first source,
// trailing ones unless it is the last. A source without a LAME tag keeps every frame.
GaplessJoinTrim GaplessJoinTrimFor(CMPASource& source, const CSourceFacts& facts, bool firstSource,
                                   bool lastSource);

}  // namespace sundrel
