#include "engine/tasks/gapless_leads.h"

#include <algorithm>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/priming_frame.h"
#include "engine/tasks/vbr_frame_writer.h"

namespace sundrel {

namespace {

// Granules before a piece's first frame whose main data must be whole: the first frame's
// overlap comes from the granule before it, whose synthesis state comes from the ones
// before that. MPEG-1 frames hold two granules, MPEG-2 and 2.5 frames one.
constexpr std::size_t kSettlingGranules = 4;

constexpr std::size_t kDecoderPreframes = 4;

std::size_t SettlingFrames(const CMPAHeader& header) {
  return header.lsf ? kSettlingGranules : kSettlingGranules / 2;
}

std::optional<LameDelayPadding> SourceLameValues(CMPASource& source, const CSourceFacts& facts) {
  const CMPAFrameRef& frame = *facts.firstFrame;
  std::uint64_t offset = frame.offset;
  const std::uint8_t* bytes = source.GetStream().ReadBytes(frame.frameLength, offset, false);
  const CVBRFrameCounts counts = ReadVBRFrameCounts(std::span(bytes, frame.frameLength),
                                                    facts.vbrKind, facts.vbrSignatureOffset);
  if (!counts.lameTag)
    return std::nullopt;
  return LameDelayPadding{counts.encoderDelay, counts.encoderPadding};
}

// The last `count` bytes of the main data that precedes frame `before`, or empty when the
// source's frames do not hold that many.
std::vector<std::uint8_t> MainDataBefore(CMPASource& source, std::span<const GaplessFrame> frames,
                                         std::size_t before, std::uint32_t count) {
  std::vector<std::uint8_t> bytes(count);
  std::uint32_t missing = count;
  for (std::size_t k = before; k > 0 && missing > 0;) {
    --k;
    const GaplessFrame& frame = frames[k];
    const std::uint32_t take = std::min<std::uint32_t>(missing, frame.mainDataBytes);
    std::uint64_t offset = frame.End() - take;
    const std::uint8_t* data = source.GetStream().ReadBytes(take, offset, false);
    std::copy(data, data + take, bytes.begin() + (missing - take));
    missing -= take;
  }
  if (missing > 0)
    bytes.clear();
  return bytes;
}

// A priming frame for a piece whose lead-in starts at frame `from`: it holds what the
// frames from `from` to `first` borrow from before `from`.
std::vector<std::uint8_t> PrimingFrameFor(CMPASource& source, std::span<const GaplessFrame> frames,
                                          std::size_t from, std::size_t first) {
  std::uint32_t reach = 0;
  std::uint32_t between = 0;
  for (std::size_t j = from; j <= first; ++j) {
    if (frames[j].borrowed > between)
      reach = std::max<std::uint32_t>(reach, frames[j].borrowed - between);
    between += frames[j].mainDataBytes;
  }
  const std::vector<std::uint8_t> borrowed = MainDataBefore(source, frames, from, reach);
  if (borrowed.size() != reach)
    return {};
  std::uint64_t offset = frames[from].offset;
  const std::uint8_t* header = source.GetStream().ReadBytes(4, offset, false);
  const std::uint8_t headerBytes[4] = {header[0], header[1], header[2], header[3]};
  return BuildPrimingFrame(std::span<const std::uint8_t, 4>(headerBytes), borrowed);
}

GaplessCutPlan AsPlanned(std::span<const CutPiece> planned, std::string notice) {
  GaplessCutPlan plan;
  plan.pieces.assign(planned.begin(), planned.end());
  plan.tags.resize(planned.size());
  plan.priming.resize(planned.size());
  plan.notice = std::move(notice);
  return plan;
}

}  // namespace

std::size_t LeadInFrames(std::span<const GaplessFrame> frames, std::size_t first,
                         std::size_t settlingFrames) {
  if (first == 0 || first >= frames.size())
    return 0;
  const std::size_t settled = first >= settlingFrames ? first - settlingFrames : 0;
  std::size_t start = settled;
  for (std::size_t j = settled; j <= first; ++j) {
    std::uint32_t needed = frames[j].borrowed;
    std::size_t k = j;
    while (needed > 0 && k > 0) {
      --k;
      needed -= std::min<std::uint32_t>(needed, frames[k].mainDataBytes);
    }
    start = std::min(start, k);
  }
  return first - start;
}

GaplessFrame ReadGaplessFrame(CMPASource& source, std::uint64_t offset, const CMPAHeader& header) {
  GaplessFrame frame;
  frame.offset = offset;
  frame.length = header.frameLength();
  const std::uint32_t sideStart = header.crcProtected ? 6 : 4;
  const std::uint32_t mainStart = sideStart + header.sideInfoSize();
  std::uint64_t at = offset + sideStart;
  const std::uint8_t* side = source.GetStream().ReadBytes(2, at, false);
  // main_data_begin: 9 bits in MPEG-1, 8 bits in MPEG-2 and 2.5.
  frame.borrowed =
      header.lsf ? side[0] : static_cast<std::uint16_t>((side[0] << 1) | (side[1] >> 7));
  frame.mainDataBytes =
      static_cast<std::uint16_t>(frame.length > mainStart ? frame.length - mainStart : 0);
  return frame;
}

GaplessCutPlan PlanGaplessPieces(CMPASource& source, const CSourceFacts& facts,
                                 std::span<const CutPiece> planned, bool updateVBRHeader) {
  if (!facts.firstAudioFrame || planned.empty())
    return AsPlanned(planned, {});
  const CMPAHeader& header = facts.firstAudioFrame->header;
  if (header.layer != MpegLayer::kIII)
    return AsPlanned(planned, "not Layer III");
  if (header.bitrate == 0)
    return AsPlanned(planned, "free format");

  std::optional<LameDelayPadding> sourceValues;
  if (facts.vbrKind == VBRFrameKind::Xing) {
    sourceValues = SourceLameValues(source, facts);
    if (!sourceValues)
      return AsPlanned(planned, "its Xing header has no LAME tag");
  } else if (facts.vbrKind == VBRFrameKind::VBRI) {
    return AsPlanned(planned, "its VBRI header has no LAME tag");
  } else if (!updateVBRHeader) {
    return AsPlanned(planned, "no VBR header and \"UpdateVBRHeader\" is off");
  } else if (!FreshFrameHoldsLameTag(header)) {
    return AsPlanned(planned, "its frames are too short for a LAME tag");
  } else {
    sourceValues = LameDelayPadding{};
  }

  std::vector<GaplessFrame> frames;
  CFrameStepper stepper(source);
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = stepper.LocateNext(*frame))
    frames.push_back(ReadGaplessFrame(source, frame->offset, frame->header));

  const auto samplesPerFrame = static_cast<std::uint32_t>(header.samplesPerFrame);
  const std::size_t settling = SettlingFrames(header);
  // A decoder that starts decoding a few frames ahead of the first sample it plays (4 in
  // libmpg123) must still decode the priming frame, or the bytes it holds never reach the
  // reservoir.
  const std::size_t primedSettling = std::min(settling, kDecoderPreframes - 1);
  GaplessCutPlan plan;
  for (const CutPiece& piece : planned) {
    const auto byOffset = [](const GaplessFrame& f, std::uint64_t offset) {
      return f.offset < offset;
    };
    const auto firstIt = std::lower_bound(frames.begin(), frames.end(), piece.offset, byOffset);
    const auto endIt = std::lower_bound(frames.begin(), frames.end(), piece.EndOffset(), byOffset);
    std::optional<LameDelayPadding> tag;
    std::vector<std::uint8_t> primingFrame;
    CutPiece expanded = piece;
    if (firstIt != frames.end() && firstIt->offset == piece.offset && endIt != firstIt &&
        std::prev(endIt)->End() == piece.EndOffset()) {
      const auto first = static_cast<std::size_t>(firstIt - frames.begin());
      const auto last = static_cast<std::size_t>(endIt - frames.begin()) - 1;
      std::size_t leadIn = LeadInFrames(frames, first, settling);
      const std::size_t leadOut = last + 1 < frames.size() ? 1 : 0;
      const auto delayFor = [&](std::size_t leadFrames) {
        return static_cast<std::uint32_t>(leadFrames) * samplesPerFrame - kDecoderDelay;
      };
      LameDelayPadding values;
      values.delay = first == 0 ? sourceValues->delay : delayFor(leadIn);
      values.padding = leadOut == 0
                           ? sourceValues->padding
                           : static_cast<std::uint32_t>(leadOut) * samplesPerFrame + kDecoderDelay;
      if ((!values.Fits() || leadIn > kDecoderPreframes) && first > primedSettling &&
          values.padding <= kLameFieldMax) {
        // The reservoir reaches back too far for whole frames (beyond the 12-bit delay, or
        // beyond the frames a decoder decodes ahead: the ones it skips do not fill its
        // reservoir): the settling frames stay, one priming frame holds what they borrow.
        primingFrame = PrimingFrameFor(source, frames, first - primedSettling, first);
        if (!primingFrame.empty()) {
          leadIn = primedSettling;
          values.delay = delayFor(primedSettling + 1);
        }
      }
      if (values.Fits()) {
        tag = values;
        const GaplessFrame& from = frames[first - leadIn];
        expanded.offset = from.offset;
        expanded.byteLength = frames[last + leadOut].End() - from.offset;
        expanded.frameCount = static_cast<std::int64_t>(last + leadOut - (first - leadIn) + 1);
        expanded.uniform = false;
        // The lead frames may lie across a stretch the walk stepped over: it stays out.
        expanded.leftOut.clear();
        for (std::size_t j = first - leadIn + 1; j <= last + leadOut; ++j)
          if (frames[j].offset > frames[j - 1].End())
            expanded.leftOut.push_back(
                {frames[j - 1].End(), frames[j].offset - frames[j - 1].End()});
      } else {
        primingFrame.clear();
        if (!plan.notice)
          plan.notice =
              "the frames a piece borrows from reach back further than the LAME "
              "delay can tell";
      }
    } else if (!plan.notice) {
      plan.notice = "a piece does not lie on the source's frames";
    }
    plan.pieces.push_back(expanded);
    plan.tags.push_back(tag);
    plan.priming.push_back(std::move(primingFrame));
  }
  return plan;
}

}  // namespace sundrel
