// The amplitude scan of a lossless cut ("Mode" 3): decode the section, measure every
// frame-sized block, and turn long quiet passages into cut marks for the frame walk.
//
// Threads: RunAmplitudeScan runs on the cutter's thread (the task's main thread), which
// decodes with libmpg123 into task.sampleRing. It starts the analysis on task.scanThread,
// the ring's only consumer, which alone writes task.blockLoud; the cutter's thread waits for
// it before it reads blockLoud and writes task.cutMarks.
//
// Blocks line up with frames: the decoder neither trims the encoder's delay and padding
// (gapless decoding off) nor hides a Xing/Info frame (it is decoded like any frame), so
// decoded block k is exactly frame k of the file, counted from the first frame of the audio.
#pragma once

#include <cstdint>

#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/task_settings.h"

struct mpg123_handle_struct;

namespace sundrel {

// Capacity of task.sampleRing in an amplitude cut: about 11.9 s of 44100 Hz stereo.
inline constexpr std::size_t kScanRingCapacity = 1048575;

// Log formats of the scan.
inline constexpr const char* kMpg123TroubleFormat = "%s Trouble with mpg123: %s";
inline constexpr const char* kInvalidFormatFormat = "%s Invalid Format!";
inline constexpr const char* kNoCutPointFormat =
    "%s Scanning result: no cutting point, no silent section detected.";
inline constexpr const char* kWholeFileQuietFormat =
    "%s Scanning result: no need to cut, the amplitude of the whole file is below %.2f dB.";

// Which frames the scan decodes: the walk's frames, counted from the first frame of the
// audio (a VBR information frame included, since the decoder sees it as a frame).
struct CScanRange {
  std::int64_t firstFrame = 0;
  std::int64_t frameLimit = 0;  // 0: to the end of the file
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

// Scans the section of task.sourcePath. Reads sampleRate, channels, samplesPerFrame,
// blockSamples, outputChannels, outputSampleRate and the "Db", "Dur", "MinDur", "DelSil"
// and "Stop" settings; task.sampleRing must exist. Afterwards task.blockLoud holds one
// verdict per decoded block and task.cutMarks one mark per block (CutMark), block 0 being
// range.firstFrame. Decoder failures, a "Stop" verdict and cancellation leave the task in
// state 3 (with their log lines). May throw (allocation, thread creation); the analysis
// thread has been joined by then.
void RunAmplitudeScan(CConversionTask& task, const CTaskSettings& settings,
                      const CScanRange& range);

}  // namespace sundrel
