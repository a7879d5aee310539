// Gapless pieces of a lossless Layer III cut. A piece cut at a frame boundary does not play
// back as that stretch of the source: its first frame takes main data from frames that are
// not in the piece (the bit reservoir), the decoder's overlap and filter state starts
// empty, and a LAME tag with delay and padding 0 makes a gapless decoder trim 529 samples
// of the piece's own audio at its start and keep none of the flush at its end.
//
// So each piece carries some of the source's own frames before its first frame (lead-in:
// enough that the first frame's borrowed bytes and those of the four granules before it
// (two MPEG-1 frames, four MPEG-2/2.5 frames) lie in the piece, which settles the decoder)
// and one after its last (lead-out), and its LAME
// tag says exactly which samples are its own: delay = lead-in samples - 529, padding =
// lead-out samples + 529. The piece that starts at the source's first audio frame keeps the
// source's delay, the one that ends at its last frame the source's padding. Neighbouring
// pieces overlap by the lead frames; every byte stays a byte of the source.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/tasks/cut_plan.h"
#include "engine/tasks/lame_tag_patch.h"
#include "engine/tasks/source_facts.h"

namespace sundrel {

class CMPASource;

// One Layer III frame of the source as the lead-in rule sees it.
struct GaplessFrame {
  std::uint64_t offset = 0;
  std::uint32_t length = 0;
  std::uint16_t borrowed = 0;       // main_data_begin: bytes taken from earlier frames
  std::uint16_t mainDataBytes = 0;  // the frame's own main-data area (after the side info)

  std::uint64_t End() const { return offset + length; }
};

// Frames to put in front of frame `first` of `frames` so that the borrowed bytes of it and
// of the `settlingFrames` frames before it lie in the piece; fewer when the source starts
// earlier.
std::size_t LeadInFrames(std::span<const GaplessFrame> frames, std::size_t first,
                         std::size_t settlingFrames);

// Reads the Layer III frame fields of the frame at `offset` with `header` from `source`.
GaplessFrame ReadGaplessFrame(CMPASource& source, std::uint64_t offset, const CMPAHeader& header);

struct GaplessCutPlan {
  // The pieces to write: with lead frames where `tags` holds a value, as planned otherwise.
  std::vector<CutPiece> pieces;
  std::vector<std::optional<LameDelayPadding>> tags;  // one per piece
  // One per piece: a generated priming frame (priming_frame.h) to write in front of the
  // piece's frames, or empty. The piece's delay counts it.
  std::vector<std::vector<std::uint8_t>> priming;
  // Why some or all pieces are cut without lead frames (for one log line), when they are.
  std::optional<std::string> notice;
};

// Plans the gapless form of `planned` (the cut plan of `source`). The source's LAME tag
// gives the delay of a piece that starts at its first audio frame and the padding of one
// that ends at its last; a source without a VBR frame takes a fresh one with a LAME tag
// when `updateVBRHeader` is set (delay and padding 0 then stand for the source's). Layer I
// and II, free format, a VBR frame without a LAME tag and a fresh frame too short for one
// leave the pieces as planned. Where the lead-in would need a delay beyond 12 bits, a
// priming frame stands in for all but the last two lead-in frames. Stream errors
// while walking the frames throw as the stream throws them.
GaplessCutPlan PlanGaplessPieces(CMPASource& source, const CSourceFacts& facts,
                                 std::span<const CutPiece> planned, bool updateVBRHeader);

}  // namespace sundrel
