// Lyrics3 v1 ("LYRICSBEGIN" ... "LYRICSEND") and v2 (size digits + "LYRICS200"), always
// behind the audio.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CLyrics3Tag : public CTag {
 public:
  // Looks for the tag ending at `end` (appended) or starting at `begin` (prepended),
  // inside the audio range [begin, end) of `stream`; nullptr when there is none. Sizes
  // read from the tag are checked against that range before use.
  // Only appended. A v1 end marker without its start marker throws CMPAException
  // CorruptLyricsTag.
  static std::unique_ptr<CLyrics3Tag> Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                           std::uint64_t end);

 private:
  CLyrics3Tag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended,
              float version)
      : CTag(stream, offset, length, appended, version, "Lyrics3") {}
};

}  // namespace sundrel
