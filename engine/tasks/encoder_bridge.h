// The LAME encoder bridge: one run of the external encoder for one output file, fed with a
// WAV stream of the pipeline's encoderInput samples through a pipe.
#pragma once

#include <string>

#include "engine/tasks/lossy_pipeline.h"

namespace sundrel {

// Samples per channel that go to the encoder in one write.
inline constexpr int kEncoderChunkFrames = 4096;

// Starts the encoder for `outputPath` (lame_command.h), writes the WAV header (32-bit
// samples, unknown length) and then encoderInput, chunk by chunk, until the producers
// (decoding, converting) have finished and the ring is empty, or the task stops running.
// Then closes the pipe, waits for the encoder to exit and adds the path to writtenFiles.
// Returns 1 when the encoder was run (also when the task was cancelled or a write failed
// on the way), 0 when it could not be started. encodeThread.
int EncodeOne(CLossyPipeline& pipeline, const std::string& outputPath);

}  // namespace sundrel
