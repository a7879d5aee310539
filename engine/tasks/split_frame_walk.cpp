#include "engine/tasks/split_frame_walk.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace sundrel {

namespace {

WalkedFrame Walked(const CMPAFrameRef& frame) {
  return {frame.offset, frame.frameLength, frame.header.bitrate};
}

// What decides the rest of a walk (where the next frame is searched, whether there is one)
// and what is handed on.
bool SameFrame(const CMPAFrameRef& a, const CMPAFrameRef& b) {
  return a.offset == b.offset && a.frameLength == b.frameLength && a.isLast == b.isLast &&
         a.header.bitrate == b.header.bitrate;
}

// The helper's half: the frames from the split frame to the end of the audio.
struct SecondHalf {
  std::vector<WalkedFrame> frames;
  std::optional<std::uint64_t> lastFrameEnd;
  bool complete = false;  // walked to the end without trouble
};

void WalkSecondHalf(const std::string& path, const CMPAFrameRef& split,
                    const std::atomic<bool>& abandoned, const std::function<bool()>& keepGoing,
                    SecondHalf& half) {
  try {
    // A source of its own: a source and its stream belong to one thread.
    CMPASource source(path);
    CFrameStepper stepper(source);
    std::optional<CMPAFrameRef> frame =
        source.LocateFrame(FrameSearch::Resync, nullptr, split.offset);
    if (!frame || !SameFrame(*frame, split))
      return;
    for (;;) {
      if (abandoned.load(std::memory_order_relaxed) || (keepGoing && !keepGoing()))
        return;
      half.frames.push_back(Walked(*frame));
      std::optional<CMPAFrameRef> next = stepper.LocateNext(*frame);
      if (!next) {
        half.lastFrameEnd = frame->EndOffset();
        break;
      }
      frame = next;
    }
    half.complete = true;
  } catch (...) {
    // The caller walks this part itself and meets whatever went wrong in its own way.
  }
}

}  // namespace

FrameWalkEnd WalkFramesToEnd(const CMPASource& source, CFrameStepper& stepper,
                             const CMPAFrameRef& first, const FrameWalkHooks& hooks,
                             std::uint64_t minSplitBytes) {
  FrameWalkEnd end;
  SecondHalf half;
  std::atomic<bool> abandoned{false};
  std::thread helper;
  // However the walk ends, the helper is told to stop and joined.
  struct JoinHelper {
    std::thread& helper;
    std::atomic<bool>& abandoned;
    ~JoinHelper() {
      abandoned.store(true, std::memory_order_relaxed);
      if (helper.joinable())
        helper.join();
    }
  } joinHelper{helper, abandoned};

  std::optional<CMPAFrameRef> split;
  const std::uint64_t audioEnd = source.GetAudioEnd();
  if (hooks.startThread && first.stream && audioEnd > first.offset &&
      audioEnd - first.offset >= minSplitBytes) {
    try {
      split = source.LocateFrame(FrameSearch::Resync, nullptr,
                                 first.offset + (audioEnd - first.offset) / 2);
      if (split && split->offset > first.offset) {
        hooks.startThread(
            helper, [&half, &abandoned, &hooks, path = first.stream->GetFilename(), at = *split] {
              WalkSecondHalf(path, at, abandoned, hooks.keepGoing, half);
            });
      } else {
        split.reset();
      }
    } catch (...) {
      split.reset();  // no thread, or the middle could not be read: one walk
    }
  }

  std::optional<CMPAFrameRef> frame = first;
  while (frame) {
    if (hooks.keepGoing && !hooks.keepGoing())
      break;
    if (split && frame->offset >= split->offset) {
      const bool arrived = SameFrame(*frame, *split);
      abandoned.store(!arrived, std::memory_order_relaxed);
      if (helper.joinable())
        helper.join();
      split.reset();
      if (arrived && half.complete) {
        for (const WalkedFrame& walked : half.frames)
          hooks.take(walked);
        end.frames += static_cast<std::int64_t>(half.frames.size());
        end.lastFrameEnd = half.lastFrameEnd;
        end.split = true;
        break;
      }
    }
    hooks.take(Walked(*frame));
    ++end.frames;
    std::optional<CMPAFrameRef> next = stepper.LocateNext(*frame);
    if (!next) {
      end.lastFrameEnd = frame->EndOffset();
      break;
    }
    frame = next;
  }
  return end;
}

}  // namespace sundrel
