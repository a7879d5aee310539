// The frames a decoder sees in a file, as the plan of a decode in runs of frames
// (frame_runs.h) needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/mpa/mpeg_layer.h"

namespace sundrel {

// The frames counted by the frame walk (a VBR information frame is one, since the decoder
// sees it as a frame), the stream's layer and where every kFilterPhaseFrames-th frame begins.
struct StreamFrames {
  std::int64_t frames = 0;
  MpegLayer layer = MpegLayer::kIII;
  std::vector<std::uint64_t> phaseOffsets;
};

// Empty when the walk finds no audio frame, the stream layer gives up or `keepGoing` (asked
// once per frame) says stop: the runs cannot be planned then.
std::optional<StreamFrames> CountStreamFrames(const std::string& path,
                                              const std::function<bool()>& keepGoing);

}  // namespace sundrel
