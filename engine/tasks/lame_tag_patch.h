// The LAME tag fields that make a piece of a stream play back exactly: the encoder delay
// and padding (12 bits each), which a gapless decoder trims from the start and the end of
// the decoded audio (plus its own 529-sample decoder delay). A gapless cut writes them per
// piece; a source without a LAME tag gets one in its fresh Xing/Info frame.
//
// Positions as in vbr_frame_writer.h: the Xing signature at s, the LAME tag at s + 120
// (behind a header with all four fields: frames, bytes, TOC and quality, which is where
// decoders that read the fields one after another look for it too).
#pragma once

#include <cstdint>
#include <span>

#include "engine/mpa/mpa_header.h"
#include "engine/tasks/toc_builder.h"

namespace sundrel {

// Samples a gapless decoder adds in front of the audio (the filter bank's delay): the LAME
// tag's delay is counted without it, its padding with it.
inline constexpr std::uint32_t kDecoderDelay = 529;
// The largest delay or padding the tag's 12-bit fields hold.
inline constexpr std::uint32_t kLameFieldMax = 0xFFF;

struct LameDelayPadding {
  std::uint32_t delay = 0;
  std::uint32_t padding = 0;

  bool Fits() const { return delay <= kLameFieldMax && padding <= kLameFieldMax; }
  friend bool operator==(const LameDelayPadding&, const LameDelayPadding&) = default;
};

// Writes delay and padding into the LAME tag of `frame` (a Xing/Info frame whose signature
// lies at `signatureOffset`) and renews the tag's CRC. False, leaving the frame unchanged,
// when the frame holds no LAME tag with a matching CRC or a value does not fit.
bool WriteLameDelayPadding(std::span<std::uint8_t> frame, std::uint32_t signatureOffset,
                           LameDelayPadding values);

// Whether a fresh Xing/Info frame made from a frame with `header` has room for the full
// header (flags 15) and a LAME tag behind it.
bool FreshFrameHoldsLameTag(const CMPAHeader& header);

// Completes `frame`, a fresh frame from BuildFreshVBRFrame (flags 3), into one with frame
// and byte counts, the TOC of `toc`, a quality field and a LAME tag that holds `values`,
// the music length (the frame plus toc.Bytes()) and the tag CRC. The header and side
// information stay. False, leaving the frame unchanged, when it has no room
// (FreshFrameHoldsLameTag), a count exceeds 32 bits or a value does not fit.
bool AddLameTagToFreshFrame(std::span<std::uint8_t> frame, const CMPAHeader& header,
                            const CTocBuilder& toc, LameDelayPadding values);

}  // namespace sundrel
