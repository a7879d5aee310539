#include "engine/tasks/stream_length.h"

#include <cmath>
#include <optional>

#include "engine/mpa/mpa_source.h"
#include "engine/mpa/vbr_header.h"
#include "engine/mpa/xing_header.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

namespace {

// Frames looked at from the start and from each probe point.
constexpr int kFramesAtStart = 32;
constexpr int kFramesPerProbe = 4;
// Probe points spread over the audio: a VBR stream that begins with a quiet passage at one
// low bitrate shows its other bitrates further in.
constexpr int kProbes = 16;

// Whether the frames from `frame` on (up to `count` of them) all have `bitrate`.
bool SameBitrate(CFrameStepper& stepper, std::optional<CMPAFrameRef> frame, int count,
                 int bitrate) {
  for (int i = 0; i < count && frame; ++i) {
    if (frame->header.bitrate != bitrate)
      return false;
    frame = stepper.Next(*frame);
  }
  return true;
}

// Whether the stream looks like one bitrate throughout: its first frames, runs of frames at
// probe points over the audio, and its last frame. A wrong "yes" only costs an estimate; a
// wrong "no" only a walk.
bool LooksConstant(const CMPASource& source, const CSourceFacts& facts) {
  const CMPAFrameRef& first = *facts.firstAudioFrame;
  const int bitrate = first.header.bitrate;
  CFrameStepper stepper(source);
  if (!SameBitrate(stepper, first, kFramesAtStart, bitrate))
    return false;
  const std::uint64_t begin = first.offset;
  const std::uint64_t span = facts.audioEnd > begin ? facts.audioEnd - begin : 0;
  for (int probe = 1; probe < kProbes; ++probe) {
    const std::uint64_t offset = begin + span / kProbes * static_cast<std::uint64_t>(probe);
    std::optional<CMPAFrameRef> frame = source.LocateFrame(FrameSearch::Resync, nullptr, offset);
    if (frame && frame->header.IsCompatibleWith(first.header) &&
        !SameBitrate(stepper, frame, kFramesPerProbe, bitrate))
      return false;
  }
  const std::optional<CMPAFrameRef> last = source.LocateFrame(FrameSearch::Last);
  return !last || last->header.bitrate == bitrate;
}

CStreamLength Walk(const CMPASource& source, const CMPAFrameRef& first) {
  CStreamLength length;
  length.origin = LengthOrigin::kWalk;
  CFrameStepper stepper(source);
  std::uint64_t end = first.offset;
  for (std::optional<CMPAFrameRef> frame = first; frame; frame = stepper.Next(*frame)) {
    ++length.frames;
    if (frame->header.bitrate != first.header.bitrate)
      length.variableBitrate = true;
    end = frame->EndOffset();
  }
  length.audioBytes = end - first.offset;
  return length;
}

// A header in the source's first frame that states the frame count.
bool HeaderInFirstFrame(const CMPASource& source) {
  const CVBRHeader* header = source.GetVBRHeader();
  const CMPAFrameRef& reference = source.GetReferenceFrame();
  return header && header->frames > 0 && header->headerOffset >= reference.offset &&
         header->headerOffset + 4 <= reference.EndOffset();
}

// The header's byte count is the stream's from its VBR frame on (some encoders count the
// leading tag too): either way no more than the file holds up to the end of its audio.
bool HeaderSpeaksOfMore(const CMPASource& source) {
  return source.GetVBRHeader()->bytes > source.GetAudioEnd();
}

}  // namespace

std::optional<HeaderClaim> CutShortClaim(const CMPASource& source) {
  if (!HeaderInFirstFrame(source) || !HeaderSpeaksOfMore(source))
    return std::nullopt;
  const CStreamLength length = MeasureStreamLength(source, false);
  if (length.headerFrames == 0)
    return std::nullopt;
  return HeaderClaim{length.headerFrames, length.frames};
}

CStreamLength MeasureStreamLength(const CMPASource& source, bool exact) {
  // The common case first, and cheaply (the file list reads thousands of files): a header
  // in the source's first frame that states the frame count.
  const CVBRHeader* header = source.GetVBRHeader();
  const bool headerInFirstFrame = HeaderInFirstFrame(source);
  const CMPAFrameRef& reference = source.GetReferenceFrame();
  const bool cutShort = headerInFirstFrame && HeaderSpeaksOfMore(source);
  if (!exact && headerInFirstFrame && !cutShort) {
    CStreamLength length;
    length.origin = LengthOrigin::kHeader;
    length.frames = header->frames;
    const std::uint64_t audioStart = reference.EndOffset();
    length.audioBytes = source.GetAudioEnd() > audioStart ? source.GetAudioEnd() - audioStart : 0;
    const auto* xing = dynamic_cast<const CXINGHeader*>(header);
    length.variableBitrate = !xing || !xing->IsInfo();
    return length;
  }

  const CSourceFacts facts = GatherSourceFacts(source);
  if (!facts.firstAudioFrame)
    return {};
  const CMPAFrameRef& first = *facts.firstAudioFrame;
  if (exact || cutShort) {
    CStreamLength walked = Walk(source, first);
    if (cutShort && walked.frames != header->frames)
      walked.headerFrames = header->frames;
    return walked;
  }

  CStreamLength length;
  length.audioBytes = facts.audioEnd > first.offset ? facts.audioEnd - first.offset : 0;
  if (!LooksConstant(source, facts))
    return Walk(source, first);

  // One bitrate: a frame holds samplesPerFrame / 8 x bitrate / sampleRate bytes on average
  // (padding included), and only the bytes between the tags are audio.
  const CMPAHeader& h = first.header;
  length.origin = LengthOrigin::kBytes;
  if (h.bitrate > 0 && h.sampleRate > 0 && h.samplesPerFrame > 0) {
    const double frameBytes = h.samplesPerFrame / 8.0 * h.bitrate / h.sampleRate;
    length.frames = static_cast<std::uint64_t>(
        std::llround(static_cast<double>(length.audioBytes) / frameBytes));
  }
  if (length.frames == 0)
    length.frames = 1;
  return length;
}

}  // namespace sundrel
