// How long a source is, for the file list: the count of its audio frames, taken from its
// VBR header (Xing, Info or VBRI) when it has one; else, for a stream of one bitrate, from
// the bytes of audio between its tags; else (a VBR stream without a header) by walking its
// frames, as the cutter does. A header that states more bytes than the file holds belongs to
// a longer file than this one (one cut short): its count is set aside and the frames
// present are walked. An estimate from the first frame alone would make a VBR file
// without a header minutes too short or too long, and every cut and join planned from it.
//
// Threads: the thread that owns the source.
#pragma once

#include <cstdint>
#include <optional>

namespace sundrel {

class CMPASource;

enum class LengthOrigin {
  kNone,    // no audio frame
  kHeader,  // the frame count of the Xing/Info or VBRI header
  kBytes,   // one bitrate throughout: the audio bytes divided by the frame length
  kWalk,    // every frame counted
};

struct CStreamLength {
  std::uint64_t frames = 0;      // audio frames (a VBR information frame is not one)
  std::uint64_t audioBytes = 0;  // from the first audio frame to the end of the audio
  // Frames of more than one bitrate were met (always for a walked VBR stream; for a header,
  // its kind says it: VBRI and Xing are variable, Info is constant).
  bool variableBitrate = false;
  LengthOrigin origin = LengthOrigin::kNone;
  // The frame count the VBR header states, when it was not taken: the header speaks of more
  // bytes than the file holds (a file cut short), so the frames present were counted.
  // 0 otherwise.
  std::uint64_t headerFrames = 0;
};

// Measures `source`. With `exact`, every frame is walked whatever the header says
// ("AccLen"). Stream errors are absorbed as the frame walk absorbs them.
CStreamLength MeasureStreamLength(const CMPASource& source, bool exact);

// What the VBR header of a file cut short states, beside what the file holds.
struct HeaderClaim {
  std::uint64_t headerFrames = 0;   // the header's frame count
  std::uint64_t presentFrames = 0;  // the audio frames present
};

// The header's claim when `source` is cut short (MeasureStreamLength's headerFrames); empty
// for any other file. Walks the frames only for a file cut short.
std::optional<HeaderClaim> CutShortClaim(const CMPASource& source);

}  // namespace sundrel
