/*
 * Turns what a frame walk stepped over, and a VBR header's length claim, into warnings through the
 * task's LogDeviation. Frame counts become whole seconds through samplesPerFrame and sampleRate.
 */
#include "engine/tasks/left_out_bytes.h"

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/progress_record.h"

namespace sundrel {

namespace {

constexpr const char* kLeftOutFormat = "%s %s: %llu bytes that are not audio frames left out at %s";
constexpr const char* kMoreLeftOutFormat =
    "%s %s: %llu more stretches of %llu bytes in all that are not audio frames left out";

}  // namespace

void LogLeftOutBytes(CConversionTask& task, const std::string& file,
                     std::span<const LeftOutBytes> stretches, int samplesPerFrame, int sampleRate) {
  std::size_t logged = 0;
  unsigned long long restBytes = 0;
  for (const LeftOutBytes& stretch : stretches) {
    // Once the line limit is reached, stretches are only counted and summed: 25 stretches give 20
    // lines, then one line for the other 5 and their bytes.
    if (logged == kLeftOutLinesMax) {
      restBytes += stretch.bytes.length;
      continue;
    }
    // Integer division truncates: 100 frames of 1152 samples at 44100 Hz give 115200 / 44100 = 2
    // seconds. A rate of 0 gives 0 seconds.
    const std::int64_t seconds =
        sampleRate > 0 ? stretch.framesBefore * samplesPerFrame / sampleRate : 0;
    task.LogDeviation(kLeftOutFormat, file.c_str(),
                      static_cast<unsigned long long>(stretch.bytes.length),
                      FormatClock(seconds).c_str());
    ++logged;
  }
  if (stretches.size() > logged)
    task.LogDeviation(kMoreLeftOutFormat, file.c_str(),
                      static_cast<unsigned long long>(stretches.size() - logged), restBytes);
}

std::string HeaderClaimLine(const std::string& file, std::int64_t headerSeconds,
                            std::int64_t presentSeconds) {
  return file + ": its header claims " + FormatClock(headerSeconds) + ", the frames present last " +
         FormatClock(presentSeconds);
}

void LogHeaderClaim(CConversionTask& task, const std::string& file, const HeaderClaim& claim,
                    int samplesPerFrame, int sampleRate) {
  // Without a rate no seconds can be computed, so nothing is logged.
  if (sampleRate <= 0)
    return;
  // Unsigned 64-bit arithmetic, since the claim's frame counts are unsigned.
  const auto seconds = [&](std::uint64_t frames) {
    return static_cast<std::int64_t>(frames * static_cast<std::uint64_t>(samplesPerFrame) /
                                     static_cast<std::uint64_t>(sampleRate));
  };
  // The file name inside the line is outside text, so the whole line goes in as an argument rather
  // than as part of the format.
  task.LogDeviation(
      "%s %s",
      HeaderClaimLine(file, seconds(claim.headerFrames), seconds(claim.presentFrames)).c_str());
}

}  // namespace sundrel
