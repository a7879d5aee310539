// The frames a decoder sees in a file, as the plan of a decode in runs of frames
// (frame_runs.h) needs them.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/mpa/mpeg_layer.h"
#include "engine/tasks/byte_stretch.h"
#include "engine/tasks/left_out_bytes.h"
#include "engine/tasks/stream_length.h"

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

// What a decoder is to be given of a file: the bytes before its audio (a leading tag, which
// the decoder reads itself), then its frames as the frame walk finds them (the VBR
// information frame included), as runs of the file; and what the walk stepped over between
// them and after the last one, up to the end of the audio (the trailing tags are left out
// too, but they are no damage). A frame of another stream than the first frame's (other
// version, layer, rate, channel count) counts as none. Bytes between the leading tag and the
// first frame are left out without a word, as every decoder passes over them.
struct DecodableFrames {
  std::vector<ByteStretch> runs;
  std::vector<LeftOutBytes> leftOut;
  // The first frame's, to place the stretches in time.
  int samplesPerFrame = 0;
  int sampleRate = 0;
  // What the VBR header of a file cut short promises (CutShortClaim).
  std::optional<HeaderClaim> headerClaim;
};

// Empty when the stream layer cannot open the file or finds no frame in it, or `keepGoing`
// (asked once per frame) says stop.
std::optional<DecodableFrames> FindDecodableFrames(const std::string& path,
                                                   const std::function<bool()>& keepGoing);

}  // namespace sundrel
