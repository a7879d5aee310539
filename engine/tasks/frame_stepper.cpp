#include "engine/tasks/frame_stepper.h"

#include "engine/mpa/mpa_exception.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

CFrameStepper::CFrameStepper(const CMPASource& source)
    : source_(source),
      reference_(source.GetReferenceFrame().header),
      audioEnd_(source.GetAudioEnd()) {}

std::size_t CFrameStepper::Slot(std::uint32_t bits) {
  // Bitrate, sampling frequency and padding (the third byte but its private bit), mixed
  // with the stereo flags of the fourth: the parts that vary within one stream.
  return (((bits >> 9) & 0x7F) ^ ((bits >> 4) & 0x03)) % kEntries;
}

const CMPAFrameRef* CFrameStepper::Known(CMPAStream& stream, std::uint64_t offset) {
  if (offset > audioEnd_ || audioEnd_ - offset < 4)
    return nullptr;
  std::uint64_t at = offset;
  const std::uint8_t* bytes = stream.ReadBytes(4, at, false);
  const std::uint32_t bits = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                             std::uint32_t{bytes[2]} << 8 | bytes[3];
  const Entry& entry = known_[Slot(bits)];
  if (!entry.frame || entry.bits != bits || entry.frame->frameLength > audioEnd_ - offset)
    return nullptr;
  return &*entry.frame;
}

void CFrameStepper::Learn(const CMPAFrameRef& frame) {
  // Only a header the exact search takes as it stands: a sync candidate that parses (it
  // did, it is this frame's) and suits the reference frame. A frame found by a resync
  // after damage may suit no reference and is not remembered.
  if (!frame.header.IsCompatibleWith(reference_))
    return;
  std::uint64_t at = frame.offset;
  const std::uint8_t* bytes = frame.stream->ReadBytes(4, at, false);
  if (!CMPAHeader::IsSyncCandidate(bytes))
    return;
  const std::uint32_t bits = std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 |
                             std::uint32_t{bytes[2]} << 8 | bytes[3];
  Entry& entry = known_[Slot(bits)];
  entry.bits = bits;
  entry.frame = frame;
  probe_ = {};
}

std::optional<CMPAFrameRef> CFrameStepper::Next(const CMPAFrameRef& frame) {
  try {
    const std::uint64_t at = frame.EndOffset();
    if (const CMPAFrameRef* known = Known(*frame.stream, at)) {
      CMPAFrameRef next = *known;
      next.stream = frame.stream;
      next.offset = at;
      next.isLast = false;
      return next;
    }
  } catch (const CMPAException&) {
    // The stream layer meets the same error below and deals with it as it does.
  }
  std::optional<CMPAFrameRef> next = NextFrame(source_, frame);
  if (next)
    Learn(*next);
  return next;
}

std::optional<CMPAFrameRef> CFrameStepper::LocateNext(const CMPAFrameRef& frame) {
  if (frame.isLast)
    return std::nullopt;
  try {
    // The search behind LocateFrame(Next) also probes the frame after the one it finds
    // (to tell the last frame of the file): that one must be known and fit too.
    const std::uint64_t at = frame.EndOffset();
    const CMPAFrameRef* known = probe_.stream == frame.stream && probe_.offset == at
                                    ? probe_.known
                                    : Known(*frame.stream, at);
    if (known) {
      const std::uint64_t after = at + known->frameLength;
      probe_ = {frame.stream, after, Known(*frame.stream, after)};
      if (probe_.known) {
        CMPAFrameRef next = *known;
        next.stream = frame.stream;
        next.offset = at;
        next.isLast = false;
        return next;
      }
    }
  } catch (const CMPAException&) {
    // As in Next.
  }
  std::optional<CMPAFrameRef> next = source_.LocateFrame(FrameSearch::Next, &frame);
  if (next)
    Learn(*next);
  return next;
}

}  // namespace sundrel
