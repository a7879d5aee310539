// Decoding a section of an MPEG audio file on several threads at once, with the result of
// decoding it on one.
//
// The section's frames are split into runs, one thread and one libmpg123 handle each. A
// run's decoder starts some frames before the run (the lead-in) and its output for those
// frames is thrown away: Layer III takes main data from earlier frames (the bit reservoir)
// and carries overlap and filter state from one frame to the next, so a decoder that
// starts cold decodes its first frames differently from one that has been running since
// the start of the section. The first run starts exactly where a single decoder would.
//
// Settled is checked, not assumed: every run but the last decodes a few frames past its
// end and keeps their samples, which must equal the next run's first samples after its
// lead-in; every run but the last must hand out exactly its frames' worth of samples. A
// file whose frames the decoders see differently (damage, resync, free format, a stream
// that ends before the expected frame count) fails the check and the caller decodes it on
// one thread instead.
//
// Threads: DecodeFrameRuns runs on the caller's thread, starts one thread per run through
// FrameRunHooks::startThread and joins every one of them before it returns or throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpeg_layer.h"

namespace sundrel {

// One run of frames: [first, end) of the decoder's frame numbering (a VBR information frame
// counts as a frame), decoded from `seekFrame` on. Its decoder either reads the file from
// the byte `startOffset` of frame `seekFrame` on as if the file began there (a fresh start,
// like a decoder that reads the file from its start), or, without a start offset, seeks to
// `seekFrame` (not at all for frame 0).
struct FrameRun {
  std::int64_t seekFrame = 0;
  std::int64_t first = 0;
  std::int64_t end = 0;  // the last run: -1 when it runs to the end of the stream
  std::optional<std::uint64_t> startOffset;
};

// Frames a Layer III decoder must decode before a frame so that its output from that frame
// on is the output of a decoder that has run since the start. The worst case of the stream's
// version, rate and channel count: the bit reservoir (511 bytes MPEG-1, 255 bytes MPEG-2 and
// 2.5) spread over frames of the smallest bitrate with CRC, plus the frame before (overlap
// and synthesis state come from its granules) and one more. Layer I and II keep no state
// across frames but the synthesis filter: one frame.
std::int64_t SettlingFrames(MpegLayer layer, int samplesPerFrame, int sampleRate, int channels);

// libmpg123's synthesis filter cycles through 16 buffer positions, one per 32 output samples,
// and its rounding depends on the position (and, measured, on a longer cycle of 3 frames): two
// decoders give the same samples from a frame on only when they started the same way a
// multiple of this many frames apart.
inline constexpr std::int64_t kFilterPhaseFrames = 48;

// The frames libmpg123 decodes ahead of a seek target in a stream of `layer` (Layer I to III).
int DecoderPreframes(MpegLayer layer);

// The frame a decoder seeked to `seekFrame` starts decoding at: libmpg123 decodes
// `preframes` frames before the target, and a target that close to the start is decoded
// from frame 0.
std::int64_t DecoderStartFrame(std::int64_t seekFrame, int preframes);

// Splits the frames [first, end) into at most `runs` runs of nearly equal length (fewer when
// there are fewer frames). The first run's decoder starts as a single decoder of the section
// would: from the file's start when `first` is that close to it, else by seeking to `first`.
// Every other run starts at least `leadIn` frames early the same way, a multiple of
// kFilterPhaseFrames frames away from the first run's start: a fresh start at a frame whose
// number is a multiple of it (`startOffsets[k]` is the byte offset of frame
// k * kFilterPhaseFrames), or a seek. With `openEnd` the last run's end is -1.
std::vector<FrameRun> PlanFrameRuns(std::int64_t first, std::int64_t end, int runs,
                                    std::int64_t leadIn, bool openEnd, int preframes,
                                    const std::vector<std::uint64_t>& startOffsets);

struct FrameRunsSetup {
  std::string path;
  int sampleRate = 0;
  int channels = 0;  // 1 or 2
  int samplesPerFrame = 0;
  std::vector<FrameRun> runs;  // PlanFrameRuns
  int checkFrames = 3;         // frames each run decodes past its end for the check
};

struct FrameRunHooks {
  // Starts `work` on a new thread held in `slot`; plain std::thread when empty.
  std::function<void(std::thread& slot, std::function<void()> work)> startThread;
  // Asked before every frame on every run's thread; false stops that run.
  std::function<bool()> keepGoing;
  // Run `run`'s own samples (interleaved signed 32-bit), in order, on that run's thread.
  std::function<void(std::size_t run, std::span<const std::int32_t> samples)> samples;
  // Called on the caller's thread about every 100 ms while the runs decode.
  std::function<void()> tick;
};

enum class FrameRunsOutcome {
  kMatched,   // the runs together are the single decoder's output
  kMismatch,  // they are not, or a run could not open, seek or decode: decode on one thread
  kStopped,   // keepGoing said stop
};

// Decodes every run of `setup` on its own thread with a decoder set up as
// ConfigureScanDecoder does (signed 32-bit samples). Throws what starting a thread throws,
// after joining the threads it started.
FrameRunsOutcome DecodeFrameRuns(const FrameRunsSetup& setup, const FrameRunHooks& hooks);

}  // namespace sundrel
