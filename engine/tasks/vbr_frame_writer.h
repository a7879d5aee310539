// Writes the VBR information frame that opens an output: a patched copy of the source's
// Xing/Info or VBRI frame, or a fresh Xing/Info frame made from an audio frame. The frame
// must describe its output, not the source it came from: frame and byte counts, the seek
// table, and in a LAME tag the encoder delay and padding, the music length and the tag's
// CRC.
//
// Positions (s = the signature's offset inside the frame, numbers big-endian):
//   Xing/Info  s+4 flags (s+7 its low byte)  s+8 frames  s+12 bytes  s+16 TOC (100)
//              s+116 quality   s+120 LAME tag (when the encoder wrote one)
//   VBRI       s+6 encoder delay  s+10 bytes  s+14 frames  s+18 table entries - 1
//              s+20 table scale  s+22 entry size  s+24 frames per entry  s+26 table
//
// The LAME tag's "music length" is, as LAME itself writes it, the byte count of the whole
// MPEG stream from the first byte of the VBR frame to the end of the last audio frame:
// the VBR frame's own length plus the audio bytes (tags excluded). Its CRC-16/ARC covers
// the frame's bytes from 0 up to the CRC field itself (190 bytes in an MPEG-1 stereo frame).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "engine/mpa/mpa_header.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/toc_builder.h"

namespace sundrel {

// What the VBR frame of one output must say.
struct COutputVBRInfo {
  std::uint64_t frames = 0;  // audio frames after the VBR frame
  std::uint64_t bytes = 0;   // audio bytes after the VBR frame (tags excluded)
  // The output's frame offsets, for the Xing TOC and the VBRI table. Null: a seek table
  // the source frame has is rebuilt linearly from frames and bytes (a constant frame size).
  const CTocBuilder* toc = nullptr;
  // The output starts at the source's first audio frame (keep the encoder delay) / ends at
  // its last (keep the encoder padding). Otherwise those fields become 0.
  bool keepEncoderDelay = false;
  bool keepEncoderPadding = false;
  // With keepEncoderPadding: the padding to write instead of the frame's own (a join keeps
  // the padding of its last source, whose tag is not the one copied).
  std::optional<std::uint32_t> paddingValue;
  // Xing/Info only: rewrite the signature ("Xing" or "Info"); empty keeps the source's.
  std::optional<bool> infoSignature;
  // VBRI only: added to `bytes` in the VBRI byte count (the lossless cutter counts the VBR
  // frame and the tags there; the joiner counts audio only).
  std::uint64_t vbriExtraBytes = 0;
};

// Patches `frame`, the whole copied VBR frame of a source, for an output. `kind` and
// `signatureOffset` come from CSourceFacts. Xing/Info: the flags get frames and bytes
// (ORed into s+7); a header that lacked either field gets it inserted in front of its
// seek table and quality so that no field is overwritten; a count that does not fit in 32
// bits is left out and its flag cleared; an existing TOC is rebuilt; a LAME tag at s+120
// gets delay/padding, music length and CRC as described above. VBRI: bytes, frames, delay
// and table. Returns false, leaving `frame` unchanged, when the header does not fit in it.
bool PatchVBRFrame(std::span<std::uint8_t> frame, VBRFrameKind kind, std::uint32_t signatureOffset,
                   const COutputVBRInfo& info);

// Turns `frame`, a copy of a Layer III audio frame whose header is `header`, into a fresh
// Xing or Info frame: the header stays, every byte after it (and its CRC) becomes 0, then
// the signature at 4 + header.sideInfoSize(), flags 3, the frame count and the byte count
// (a count over 32 bits is left out and its flag cleared); a CRC is recomputed. The side
// information must be zero, and the signature must sit where it would without a CRC
// (as LAME writes it): decoders (libmpg123 among them) take the frame for audio
// otherwise. Returns false, writing nothing useful, for Layer I and II frames (no decoder
// looks for the header there: the frame would play as an extra frame), and when the frame
// is not frameLength long or too short for the header (vbrTagOffset + 16 bytes).
bool BuildFreshVBRFrame(std::span<std::uint8_t> frame, const CMPAHeader& header, bool info,
                        std::uint64_t frames, std::uint64_t bytes);

// Reads back what a Xing/Info or VBRI header in `frame` says (for checks and tests).
struct CVBRFrameCounts {
  std::optional<std::uint32_t> frames;  // empty when the flag is clear
  std::optional<std::uint32_t> bytes;
  std::optional<std::array<std::uint8_t, CTocBuilder::kEntries>> toc;
  // A LAME tag is there and its CRC matches (LAME 3.90 and later write one; a tag without
  // a matching CRC is not recognised), and its fields.
  bool lameTag = false;
  std::uint32_t musicLength = 0;
  std::uint32_t encoderDelay = 0;
  std::uint32_t encoderPadding = 0;
};
CVBRFrameCounts ReadVBRFrameCounts(std::span<const std::uint8_t> frame, VBRFrameKind kind,
                                   std::uint32_t signatureOffset);

}  // namespace sundrel
