// Walking a source's frames to the end of its audio on two threads: the caller's walks
// from the first frame, a helper walks the second half of the bytes at the same time and
// keeps what it finds. Reading the file dominates a walk (it is read whole, for a few header
// bytes per frame), so two readers halve the time a cut waits before its first piece.
//
// The helper's half begins at the frame a resync finds in the middle of the audio. That is
// taken only when the caller's own walk arrives at exactly that frame; from there on both
// walks are the same walk (the next frame depends only on where a frame ends and whether
// it is the last), so the helper's frames are the ones the caller would have met. A walk
// that arrives elsewhere (damage, a false sync in the middle), or a helper that failed,
// leaves the caller walking on alone: the frames handed out are those of one walk, always.
//
// Threads: WalkFramesToEnd runs on the caller's thread, which owns `source`; the helper
// opens the file again and is joined before the call returns or throws.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <thread>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_stepper.h"

namespace sundrel {

// What a walk hands on of each frame, in file order.
struct WalkedFrame {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  int bitrate = 0;
};

struct FrameWalkHooks {
  // Starts `work` on a new thread held in `slot`; no helper when empty.
  std::function<void(std::thread& slot, std::function<void()> work)> startThread;
  // Asked before every frame on both threads; false ends the walk early.
  std::function<bool()> keepGoing;
  // Every frame, in order, on the caller's thread.
  std::function<void(const WalkedFrame&)> take;
};

struct FrameWalkEnd {
  std::int64_t frames = 0;  // handed to `take`
  // Where the last frame ends, when the walk reached the end of the audio.
  std::optional<std::uint64_t> lastFrameEnd;
  bool split = false;  // the helper's half was taken
};

// A helper is started only for at least this many bytes of audio from the first frame on.
inline constexpr std::uint64_t kSplitWalkMinBytes = 8u << 20;

// Walks from `first` (a frame of `source`) with `stepper` to the end of the audio or until
// keepGoing says stop, as the loop `take(frame); frame = stepper.LocateNext(frame)` does.
// Read errors of the caller's walk throw as that loop throws them.
FrameWalkEnd WalkFramesToEnd(const CMPASource& source, CFrameStepper& stepper,
                             const CMPAFrameRef& first, const FrameWalkHooks& hooks,
                             std::uint64_t minSplitBytes = kSplitWalkMinBytes);

}  // namespace sundrel
