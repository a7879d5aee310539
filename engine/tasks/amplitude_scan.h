// The amplitude scan of a lossless cut ("Mode" 3): decode the section, measure every
// frame-sized block, and turn long quiet passages into cut marks for the frame walk.
//
// Threads: RunAmplitudeScan runs on the cutter's thread (the task's main thread). With more
// than one run it splits the section into runs of frames decoded side by side on helper
// threads (frame_runs.h), each measuring its own blocks; the cutter's thread reports
// progress, joins them and feeds the levels in order to the mark builder. Where the runs do
// not add up to what one decoder gives, the section is scanned again on one decoder: the
// cutter's thread decodes into a ring that one analysis thread, its only consumer, turns
// into levels. Either way every helper has been joined when RunAmplitudeScan returns.
//
// Blocks line up with frames: the decoder neither trims the encoder's delay and padding
// (gapless decoding off) nor hides a Xing/Info frame (it is decoded like any frame), so
// decoded block k is exactly frame k of the file, counted from the first frame of the audio.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/task_settings.h"

struct mpg123_handle_struct;

namespace sundrel {

// Capacity of the single decoder's sample ring: about 11.9 s of 44100 Hz stereo.
inline constexpr std::size_t kScanRingCapacity = 1048575;

// Log formats of the scan.
inline constexpr const char* kMpg123TroubleFormat = "%s Trouble with mpg123: %s";
inline constexpr const char* kInvalidFormatFormat = "%s Invalid Format!";
inline constexpr const char* kNoCutPointFormat =
    "%s Scanning result: no cutting point, no silent section detected.";
inline constexpr const char* kWholeFileQuietFormat =
    "%s Scanning result: no need to cut, the amplitude of the whole file is below %.2f dB.";
// With "DbAuto": the threshold the levels gave, or why they gave none.
inline constexpr const char* kThresholdChosenFormat = "%s Threshold chosen: %.1f dB.";
inline constexpr const char* kNoQuietModeFormat =
    "%s Scanning result: no cutting point, the levels have no quiet passages apart from the "
    "music (continuous sound): no threshold to choose.";
// Where nothing qualified: the stretch of "Dur" that came nearest, its start and the level
// of its loudest block (a threshold above it would have cut there).
inline constexpr const char* kQuietestStretchFormat =
    "%s No passage below %.1f dB lasting %.1f s. The quietest %.1f s start at %s at %.1f dB.";
inline constexpr const char* kQuietestStretchAutoFormat =
    "%s The quietest %.1f s start at %s at %.1f dB.";

// Which frames the scan decodes: the walk's frames, counted from the first frame of the
// audio (a VBR information frame included, since the decoder sees it as a frame).
struct CScanRange {
  std::int64_t firstFrame = 0;
  std::int64_t frameLimit = 0;  // 0: to the end of the file
  // Frames the decoder sees before the first audio frame (a VBR information frame): the
  // time of a frame counts from the first audio frame.
  std::int64_t leadingFrames = 0;
};

// Sets a new decoder up the way the scan decodes: untrimmed (gapless decoding off), the
// VBR information frame decoded as a frame, quiet, and only `encoding` at `sampleRate` with
// `channels` (1 or 2). Anything that shows the same file beside the scan's verdicts decodes
// this way, so that its sample k is the scan's sample k. False when the format is refused.
bool ConfigureScanDecoder(mpg123_handle_struct* handle, int sampleRate, int channels, int encoding);

// The scan settings ("Dur", "MinDur", "DelSil") in blocks of `blockSamples` interleaved
// samples: the rules the scan turns its verdicts into cut marks with.
CutMarkRules ScanCutMarkRules(const CTaskSettings& settings, int sampleRate, int channels,
                              int blockSamples);

// What the scan found: one level, verdict and cut mark per block, block 0 being
// range.firstFrame. The cutter plans its pieces with it.
struct CAmplitudeScanResult {
  std::vector<float> levels;            // BlockLevel of each block
  std::vector<std::uint8_t> blockLoud;  // 1 loud, 0 quiet
  std::vector<std::uint8_t> cutMarks;   // CutMark of each block
  int silenceBlocks = 0;                // "Dur" in blocks
  int minLengthBlocks = 0;              // "MinDur" in blocks
  // The threshold the verdicts were made with: "Db", or with "DbAuto" the one chosen from the
  // levels (nothing when they have no quiet passages: every block is loud then).
  std::optional<double> thresholdDb;
  // How many runs of frames were decoded side by side for this result: 1 when one decoder
  // scanned the section (asked for, too few frames, or the runs did not add up).
  int runs = 0;
};

// Scans the section of task.sourcePath on `runs` threads (0: one per hardware thread).
// Reads sampleRate, channels, samplesPerFrame (a block is samplesPerFrame * channels
// samples), outputChannels, outputSampleRate and the "Db", "DbAuto", "Dur", "MinDur", "DelSil"
// and "Stop" settings. The result is the same for every number of runs. Decoder failures, a "Stop"
// verdict and cancellation leave the task in state 3 (with their log lines). May throw (allocation,
// thread creation); every helper thread has been joined by then.
CAmplitudeScanResult RunAmplitudeScan(CConversionTask& task, const CTaskSettings& settings,
                                      const CScanRange& range, int runs = 0);

}  // namespace sundrel
