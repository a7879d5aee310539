/*
 * Locates frames on top of FindHeader. Find clips the range to the stream and takes a header. When
 * asked, it probes the exact position after the frame for a compatible header, which decides
 * whether to accept the header and whether it is the last frame. The throwing constructor wraps
 * Find and turns its error codes into exceptions.
 */
#include "engine/mpa/mpa_frame.h"

#include <algorithm>

#include "engine/mpa/mpa_frame_search.h"
#include "engine/mpa/mpa_notice.h"

namespace sundrel {

std::optional<CMPAFrameRef> CMPAFrameRef::Find(CMPAStream& stream, std::uint64_t offset,
                                               const Options& options,
                                               CMPAException::ErrorID* error) {
  const std::uint64_t size = stream.GetSize();
  const std::uint64_t end = std::min(options.end, size);
  const HeaderSearch how{options.exact, options.reverse, options.reference, options.begin, end};
  // Exact searches are never put through confirmation: the position is already given.
  const bool confirm = options.confirmed && !options.exact;

  for (;;) {
    CMPAException::ErrorID failure = CMPAException::EndOfFile;
    std::optional<CMPAHeader> header = FindHeader(stream, offset, how, failure);
    if (!header) {
      if (error)
        *error = failure;
      return std::nullopt;
    }
    const std::uint32_t length = header->frameLength();
    // With neither check, the first header found is taken without looking further.
    if (!options.checkNext && !confirm)
      return CMPAFrameRef(*header, &stream, offset, length, false);

    // The frame that should follow must sit right behind this one and suit it.
    std::uint64_t next = offset + length;
    CMPAException::ErrorID nextFailure = CMPAException::EndOfFile;
    // An exact search with this header as reference: the next header must lie within 3 bytes of
    // next and be compatible.
    if (FindHeader(stream, next, HeaderSearch{true, false, &*header, options.begin, end},
                   nextFailure))
      return CMPAFrameRef(*header, &stream, offset, length, false);
    // Take a 1000-byte stream with end 1000 and a frame at 582 of length 418: next is 1000, past
    // end - 4, so EndOfFile. isLast is set only when the range ends at the stream's end, not at a
    // tag.
    if (nextFailure == CMPAException::EndOfFile)
      return CMPAFrameRef(*header, &stream, offset, length, end == size);
    // Without confirmation, a missing follower is only logged and the frame is still returned.
    if (!confirm) {
      MPADebugOutput("Didn't find subsequent frame");
      return CMPAFrameRef(*header, &stream, offset, length, false);
    }
    // An unconfirmed header: go on scanning past it.
    if (options.reverse) {
      if (offset == 0) {
        if (error)
          *error = CMPAException::EndOfFile;
        return std::nullopt;
      }
      // The next round scans backwards from one byte before the rejected header.
      --offset;
    } else {
      ++offset;
    }
  }
}

namespace {

CMPAFrameRef FindOrThrow(CMPAStream* stream, std::uint64_t offset, bool checkNext, bool exact,
                         bool reverse, const CMPAHeader* reference) {
  CMPAException::ErrorID error = CMPAException::EndOfFile;
  CMPAFrameRef::Options options;
  options.checkNext = checkNext;
  options.exact = exact;
  options.reverse = reverse;
  options.reference = reference;
  std::optional<CMPAFrameRef> frame = CMPAFrameRef::Find(*stream, offset, options, &error);
  if (frame)
    return *frame;
  // End of stream gets its own exception type, so callers can catch it apart from other failures.
  if (error == CMPAException::EndOfFile)
    throw CMPAEndOfFileException(stream->GetFilename());
  throw CMPAException(error, stream->GetFilename());
}

}  // namespace

// Uses the Options defaults: the whole stream as range and no confirmation.
CMPAFrameRef::CMPAFrameRef(CMPAStream* stream, std::uint64_t offset, bool checkNext, bool exact,
                           bool reverse, const CMPAHeader* reference)
    : CMPAFrameRef(FindOrThrow(stream, offset, checkNext, exact, reverse, reference)) {}

}  // namespace sundrel
