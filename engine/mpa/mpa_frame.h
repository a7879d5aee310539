// A located MPEG audio frame: its parsed header and where it sits in a stream.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_header.h"
#include "engine/mpa/mpa_stream.h"

namespace sundrel {

// A small value: copy it freely. It refers to the stream it was found in (not owned),
// which must outlive it.
class CMPAFrameRef {
 public:
  // Searches for a frame header from `offset` (see FindHeader in mpa_frame_search.h for
  // the exact and reverse modes); a header incompatible with `reference` (when given) is
  // not accepted. With `checkNext` the frame that should follow is probed: when the
  // stream ends there, isLast is set. Throws CMPAException when no frame is found
  // (CMPAEndOfFileException when the stream ends first) and on read errors.
  CMPAFrameRef(CMPAStream* stream, std::uint64_t offset, bool checkNext, bool exact, bool reverse,
               const CMPAHeader* reference);

  // The same search without an exception for "not found", with the choices below. On
  // failure the result is empty and *error (when given) says why. Read errors of the
  // stream still throw. Nothing is allocated, so walking a long file costs no heap
  // traffic per frame.
  struct Options {
    bool checkNext = true;
    bool exact = false;
    bool reverse = false;
    const CMPAHeader* reference = nullptr;
    // Only frames lying wholly in [begin, end) are accepted (the audio range between the
    // tags); `end` is clipped to the stream's size. With checkNext, the frame is the last
    // when the following one would not fit before `end` and `end` is the stream's end.
    std::uint64_t begin = 0;
    std::uint64_t end = ~std::uint64_t{0};
    // Scanning searches only: a header counts only when a frame that suits it follows
    // (within 3 bytes) or the range ends after it. False sync words in damaged data,
    // unknown blocks or free-format streams are then passed over instead of being taken
    // for frames. Implies checkNext.
    bool confirmed = false;
  };
  static std::optional<CMPAFrameRef> Find(CMPAStream& stream, std::uint64_t offset,
                                          const Options& options,
                                          CMPAException::ErrorID* error = nullptr);

  // Offset just past this frame, where the next one should start.
  std::uint64_t EndOffset() const { return offset + frameLength; }

  CMPAHeader header;
  CMPAStream* stream;
  std::uint64_t offset;  // where the header starts
  std::uint32_t frameLength;
  bool isLast;  // the stream ends right after this frame

 private:
  CMPAFrameRef(const CMPAHeader& header, CMPAStream* stream, std::uint64_t offset,
               std::uint32_t frameLength, bool isLast)
      : header(header), stream(stream), offset(offset), frameLength(frameLength), isLast(isLast) {}
};

}  // namespace sundrel
