// ID3v1: the fixed 128-byte tag at the very end ("TAG"). Version 1.1 when the comment
// ends in a track number, else 1.0.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CID3V1Tag : public CTag {
 public:
  // Looks for the tag ending at `end` (appended) or starting at `begin` (prepended),
  // inside the audio range [begin, end) of `stream`; nullptr when there is none. Sizes
  // read from the tag are checked against that range before use.
  // Only appended: as a prepended locator it finds nothing.
  static std::unique_ptr<CID3V1Tag> Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                         std::uint64_t end);

 private:
  CID3V1Tag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended,
            float version)
      : CTag(stream, offset, length, appended, version, "ID3") {}
};

}  // namespace sundrel
