// Bytes of a source that are not audio frames (damage, an inserted block, garbage after the
// audio, a frame cut short by the end of the file), which the frame walk stepped over and an
// output leaves out: where they lie, and the task's log lines about them.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "engine/tasks/byte_stretch.h"
#include "engine/tasks/stream_length.h"

namespace sundrel {

class CConversionTask;

struct LeftOutBytes {
  ByteStretch bytes;
  // The audio frames of the source before the stretch (a VBR information frame is none):
  // where it lies in the audio.
  std::int64_t framesBefore = 0;
};

// Lines past this many are summed up in one, so that a file damaged all through does not
// bury the rest of the log.
inline constexpr std::size_t kLeftOutLinesMax = 20;

// One warning through LogDeviation for each stretch: "<file>: <n> bytes that are not audio
// frames left out at hh:mm:ss"; beyond kLeftOutLinesMax stretches, one more line for the
// rest. The time is whole seconds of audio before the stretch.
void LogLeftOutBytes(CConversionTask& task, const std::string& file,
                     std::span<const LeftOutBytes> stretches, int samplesPerFrame, int sampleRate);

// "<file>: its header claims hh:mm:ss, the frames present last hh:mm:ss": a file cut short,
// whose VBR header still speaks of the whole (whole seconds of each).
std::string HeaderClaimLine(const std::string& file, std::int64_t headerSeconds,
                            std::int64_t presentSeconds);

// HeaderClaimLine of `claim` as a warning through LogDeviation: a job on such a file gives
// less than its header promised.
void LogHeaderClaim(CConversionTask& task, const std::string& file, const HeaderClaim& claim,
                    int samplesPerFrame, int sampleRate);

}  // namespace sundrel
