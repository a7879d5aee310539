// Steps from one frame of an opened source to the next, with the results of NextFrame and
// of CMPASource::LocateFrame(Next), but cheaper on the common path: the cutter, the joiner
// and the output check walk every frame of every file they touch.
//
// The stream layer parses every header it meets. In a real file only a handful of
// different 4-byte headers occur (bitrate, padding and stereo flags vary), so the stepper
// remembers each header the stream layer accepted as compatible with the source's
// reference frame, with its frame length. When the next frame's 4 bytes are one of those
// and the frame fits before the end of the audio, the stream layer's exact search would
// accept that very header at that very place first, and the stepper answers in its stead;
// anything else (damage, the end of the audio, a header not met yet, a read error) goes
// to the stream layer.
//
// Threads: belongs to the thread that owns the source.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "engine/mpa/mpa_source.h"

namespace sundrel {

class CFrameStepper {
 public:
  explicit CFrameStepper(const CMPASource& source);

  // The result of NextFrame(source, frame) (source_facts.h).
  std::optional<CMPAFrameRef> Next(const CMPAFrameRef& frame);
  // The result of source.LocateFrame(FrameSearch::Next, &frame).
  std::optional<CMPAFrameRef> LocateNext(const CMPAFrameRef& frame);

 private:
  struct Entry {
    std::uint32_t bits = 0;
    std::optional<CMPAFrameRef> frame;  // a frame with this header, as the stream layer found it
  };
  static constexpr std::size_t kEntries = 128;

  // The remembered frame whose header is the 4 bytes at `offset` of `stream`, when there is
  // one and a frame of its length fits before the end of the audio; else null. Read errors
  // throw as the stream throws them.
  const CMPAFrameRef* Known(CMPAStream& stream, std::uint64_t offset);
  // Remembers the header of a frame the stream layer found, when it suits the reference.
  void Learn(const CMPAFrameRef& frame);
  static std::size_t Slot(std::uint32_t bits);

  const CMPASource& source_;
  const CMPAHeader& reference_;
  std::uint64_t audioEnd_;
  std::array<Entry, kEntries> known_;
  // LocateNext's look at the frame after the one it returns, which the next call asks for
  // again: a walk reads each header once. Forgotten when Learn changes what is known.
  struct Probe {
    const CMPAStream* stream = nullptr;
    std::uint64_t offset = 0;
    const CMPAFrameRef* known = nullptr;
  };
  Probe probe_;
};

}  // namespace sundrel
