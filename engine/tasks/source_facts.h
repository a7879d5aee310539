// What a lossless cutter or joiner needs to know about a source before it writes anything:
// where its tags are, where its first frames are, and whether the first frame is a VBR
// information frame rather than audio.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/mpa/mpa_frame.h"

namespace sundrel {

class CMPASource;

// A stretch of a file. length 0 means "none".
struct CByteSpan {
  std::uint64_t offset = 0;
  std::uint64_t length = 0;

  bool IsPresent() const { return length != 0; }
  std::uint64_t End() const { return offset + length; }
};

enum class VBRFrameKind { None, Xing, VBRI };  // Xing covers both "Xing" and "Info"

struct CSourceFacts {
  // The tag of each kind met last in the tag collection's order (length 0: none).
  CByteSpan id3v1;
  CByteSpan id3v2;
  CByteSpan ape;
  CByteSpan lyrics3;
  CByteSpan musicMatch;

  // The audio range between the leading and the trailing tags.
  std::uint64_t audioBegin = 0;
  std::uint64_t audioEnd = 0;

  // The first frame of the audio range (LocateFrame First); empty when the source holds
  // no frame at all.
  std::optional<CMPAFrameRef> firstFrame;

  // Set when firstFrame carries the source's Xing/Info or VBRI header. A header that the
  // stream layer found anywhere else (in a frame before the audio range, say) does not
  // make firstFrame a VBR frame: that frame is audio and is copied as such.
  VBRFrameKind vbrKind = VBRFrameKind::None;
  // Where the header's signature lies inside firstFrame (its headerOffset - frame offset).
  std::uint32_t vbrSignatureOffset = 0;

  // The first frame that carries audio: the frame after the VBR frame, or firstFrame when
  // there is none. Empty when no audio frame exists.
  std::optional<CMPAFrameRef> firstAudioFrame;

  bool HasVBRFrame() const { return vbrKind != VBRFrameKind::None; }
  // The VBR frame's bytes in the source (length 0 when there is none).
  CByteSpan VBRFrame() const {
    if (!HasVBRFrame() || !firstFrame)
      return {};
    return {firstFrame->offset, firstFrame->frameLength};
  }
};

// The frame after `frame` in `source`, as LocateFrame(Next) finds it (damage is skipped by
// a resync), but without probing the frame after that one: walks that do not need the
// last-frame flag read each header once. `frame` must come from `source`.
std::optional<CMPAFrameRef> NextFrame(const CMPASource& source, const CMPAFrameRef& frame);

// Gathers the facts of an opened source. Frame lookups absorb stream errors as the frame
// walk does; read errors while enumerating nothing new cannot occur (the collection was
// built when the source was opened). Called on the thread that owns `source`.
CSourceFacts GatherSourceFacts(const CMPASource& source);

}  // namespace sundrel
