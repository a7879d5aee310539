#include "engine/tasks/gapless_join_trim.h"

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/lame_tag_patch.h"
#include "engine/tasks/vbr_frame_writer.h"

namespace sundrel {

std::uint64_t FramesBeforeMusic(std::uint32_t delay, int samplesPerFrame) {
  // An encoder's own delay stays below a frame plus the decoder's delay (LAME: 576, which
  // at 576 samples per frame already reaches past the first frame): that frame is the
  // start of the stream, whose bit reservoir and overlap the next frame needs.
  if (samplesPerFrame <= 0 ||
      std::uint64_t{delay} < static_cast<std::uint64_t>(samplesPerFrame) + kDecoderDelay)
    return 0;
  return (std::uint64_t{delay} + kDecoderDelay) / static_cast<std::uint64_t>(samplesPerFrame);
}

std::uint64_t FramesAfterMusic(std::uint32_t padding, int samplesPerFrame) {
  if (samplesPerFrame <= 0 || padding < kDecoderDelay)
    return 0;
  return (std::uint64_t{padding} - kDecoderDelay) / static_cast<std::uint64_t>(samplesPerFrame);
}

GaplessJoinTrim GaplessJoinTrimFor(CMPASource& source, const CSourceFacts& facts, bool firstSource,
                                   bool lastSource) {
  GaplessJoinTrim trim;
  if (facts.vbrKind != VBRFrameKind::Xing || !facts.firstFrame || !facts.firstAudioFrame)
    return trim;
  const CMPAFrameRef& vbr = *facts.firstFrame;
  std::uint64_t offset = vbr.offset;
  const std::uint8_t* bytes = source.GetStream().ReadBytes(vbr.frameLength, offset, false);
  const CVBRFrameCounts counts = ReadVBRFrameCounts(std::span(bytes, vbr.frameLength),
                                                    facts.vbrKind, facts.vbrSignatureOffset);
  if (!counts.lameTag)
    return trim;
  const int samplesPerFrame = facts.firstAudioFrame->header.samplesPerFrame;
  if (!firstSource)
    trim.leadingFrames = FramesBeforeMusic(counts.encoderDelay, samplesPerFrame);
  if (!lastSource)
    trim.trailingFrames = FramesAfterMusic(counts.encoderPadding, samplesPerFrame);
  if (trim.trailingFrames > 0) {
    CFrameStepper stepper(source);
    for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
         frame = stepper.Next(*frame))
      ++trim.audioFrames;
  }
  return trim;
}

}  // namespace sundrel
