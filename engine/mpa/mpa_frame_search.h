// The search for a frame header in a stream, shared by every frame lookup.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_header.h"
#include "engine/mpa/mpa_stream.h"

namespace sundrel {

struct HeaderSearch {
  // Exact: the header must sit at the start offset or within 3 bytes of it (tried in the
  // order 0, +1, -1, +2, -2, +3, -3), and a damaged header there ends the search.
  // Otherwise the search steps one byte at a time over anything that is not a usable
  // header, forward or (reverse) backward, for at most 2^28 steps.
  bool exact = false;
  bool reverse = false;
  // When given, only headers compatible with it are accepted.
  const CMPAHeader* reference = nullptr;
  // Only frames lying wholly inside [begin, end) are accepted.
  std::uint64_t begin = 0;
  std::uint64_t end = 0;
};

// Searches from `offset`. On success returns the header and leaves `offset` at its first
// byte. On failure returns nothing and sets `error`: EndOfFile when the range ended
// first (or the frame found runs past it, in exact mode), NoFrameInTolerance, or the
// header's own rejection (HeaderCorrupt, FreeBitrate, IncompatibleHeader) in exact mode.
// Read errors of the stream are thrown as CMPAException.
std::optional<CMPAHeader> FindHeader(CMPAStream& stream, std::uint64_t& offset,
                                     const HeaderSearch& how, CMPAException::ErrorID& error);

}  // namespace sundrel
