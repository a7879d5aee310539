// The lossy join: the sources are decoded, converted to the output's rate and channel
// count when they differ, and re-encoded by the external LAME encoder into one output.
//
// Three stages pass interleaved signed 32-bit samples through the task's rings:
//   DecodeTask  (the task's main thread, decodeThread): libmpg123, source after source,
//               into sampleRing, with "JoiSilLen" seconds of silence between sources;
//   ConvertTask (convertThread, one run per source, only when needsConversion): a libsox
//               chain from sampleRing into convertedRing;
//   EncodeTask  (encodeThread): settles the output file and feeds encoderInput to the
//               encoder (EncodeOne, encoder_bridge.h).
// Converter runs of consecutive sources never overlap: the decoder waits for one to end
// before it starts the next.
//
// The end of the task (closing log line, cue sheet, finished report) comes from the main
// thread once every stage has ended, so it is always the task's last report, whichever
// stage stopped first (a stage that fails or is cancelled only sets state 3).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/sample_converter.h"

namespace sundrel {

// Capacity of sampleRing and convertedRing, in samples.
inline constexpr std::size_t kLossyRingCapacity = 1048575;

// The task body of a lossy join (TaskBodies::lossyDecode). Main thread.
void RunLossyJoin(CConversionTask& task);

// Sets the task up, starts the encode stage, decodes every source. True when decoding
// ended normally. Main thread.
bool DecodeTask(CConversionTask& task);

// Decodes the source whose fields are in the task (sourcePath, sampleRate, channels,
// startSample, lengthSamples) into sampleRing, followed by silence unless `last`. Adds the
// source's samples put into the ring (silence not included) to *written when given.
// True on success. Main thread.
bool DecodeSource(CConversionTask& task, bool last, std::uint64_t* written = nullptr);

// Converts one source, of format `input`, from sampleRing into convertedRing until the
// decoder has finished that source. True when the chain ran. convertThread.
bool ConvertTask(CConversionTask& task, SampleFormat input);

// Settles the output file under the "FileExists" rule and encodes encoderInput into it.
// True when the output was encoded. encodeThread.
bool EncodeTask(CConversionTask& task);

}  // namespace sundrel
