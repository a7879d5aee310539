#include "engine/tasks/stream_frames.h"

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_runs.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

std::optional<StreamFrames> CountStreamFrames(const std::string& path,
                                              const std::function<bool()>& keepGoing) {
  try {
    CMPASource source(path);
    const CSourceFacts facts = GatherSourceFacts(source);
    if (!facts.firstAudioFrame)
      return std::nullopt;
    StreamFrames counted;
    counted.layer = facts.firstAudioFrame->header.layer;
    if (facts.HasVBRFrame()) {
      counted.phaseOffsets.push_back(facts.firstFrame->offset);
      counted.frames = 1;
    }
    CFrameStepper stepper(source);
    for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
         frame = stepper.LocateNext(*frame)) {
      if (!keepGoing())
        return std::nullopt;
      if (counted.frames % kFilterPhaseFrames == 0)
        counted.phaseOffsets.push_back(frame->offset);
      ++counted.frames;
    }
    return counted;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace sundrel
