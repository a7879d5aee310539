/*
 * Two walks over a file's frames, each on a source opened for the call. One counts the frames and
 * notes where each filter phase begins. The other lays the file out as byte runs for a decoder and
 * as stretches left out between them. An exception, no frame found, or keepGoing returning false
 * gives an empty result.
 */
#include "engine/tasks/stream_frames.h"

#include <algorithm>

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
    // The VBR information frame is the decoder's frame 0, so phase starts are counted over the
    // frames as the decoder numbers them.
    if (facts.HasVBRFrame()) {
      counted.phaseOffsets.push_back(facts.firstFrame->offset);
      counted.frames = 1;
    }
    CFrameStepper stepper(source);
    for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
         frame = stepper.LocateNext(*frame)) {
      if (!keepGoing())
        return std::nullopt;
      // Frames 0, k, 2k and so on, with k being kFilterPhaseFrames; after a VBR frame, the first
      // audio frame is frame 1.
      if (counted.frames % kFilterPhaseFrames == 0)
        counted.phaseOffsets.push_back(frame->offset);
      ++counted.frames;
    }
    return counted;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<DecodableFrames> FindDecodableFrames(const std::string& path,
                                                   const std::function<bool()>& keepGoing) {
  try {
    CMPASource source(path);
    const CSourceFacts facts = GatherSourceFacts(source);
    if (!facts.firstFrame)
      return std::nullopt;
    DecodableFrames found;
    // Zero lengths are dropped, and a run that begins where the last one ends extends it, so
    // contiguous frames form one run.
    const auto add = [&found](std::uint64_t offset, std::uint64_t length) {
      if (length == 0)
        return;
      if (!found.runs.empty() && found.runs.back().EndOffset() == offset)
        found.runs.back().length += length;
      else
        found.runs.push_back({offset, length});
    };
    // The leading tag is added as a run; the bytes between it and the first frame go into neither
    // list.
    add(0, facts.audioBegin);
    const CMPAHeader& stream = facts.firstFrame->header;
    found.samplesPerFrame = stream.samplesPerFrame;
    found.sampleRate = stream.sampleRate;
    // ~0 is an offset no frame has, so without a VBR frame every frame counts as audio.
    const std::uint64_t vbrFrame = facts.HasVBRFrame() ? facts.firstFrame->offset : ~0ULL;
    std::int64_t audioFrames = 0;
    std::uint64_t end = facts.firstFrame->offset;
    CFrameStepper stepper(source);
    for (std::optional<CMPAFrameRef> frame = facts.firstFrame; frame;
         frame = stepper.LocateNext(*frame)) {
      if (!keepGoing())
        return std::nullopt;
      // A resync accepts any header that a frame follows; only this stream's frames are
      // its audio.
      if (!frame->header.IsCompatibleWith(stream))
        continue;
      // A skipped frame leaves end where it was, so its bytes land in the next left-out gap.
      if (frame->offset > end) {
        // The gap carries the count of audio frames before it, which places it in time.
        found.leftOut.push_back({{end, frame->offset - end}, audioFrames});
        add(frame->offset, frame->frameLength);
      } else if (frame->EndOffset() > end) {
        // A frame found a few bytes early overlaps the one before: the file's bytes as they
        // are, as a decoder reading the whole file would meet them.
        add(end, frame->EndOffset() - end);
      }
      // A frame wholly inside bytes already taken adds nothing. With end at 1418, a frame at 1410
      // of 418 bytes adds only 1418 to 1828.
      end = std::max(end, frame->EndOffset());
      if (frame->offset != vbrFrame)
        ++audioFrames;
    }
    // The bytes after the last frame, up to the end of the audio, are left out too.
    if (end < facts.audioEnd)
      found.leftOut.push_back({{end, facts.audioEnd - end}, audioFrames});
    found.headerClaim = CutShortClaim(source);
    return found;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace sundrel
