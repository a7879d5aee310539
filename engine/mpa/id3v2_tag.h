// ID3v2: a tag in front of the audio ("ID3" header) or, from version 2.4 on, behind it,
// found by its footer ("3DI").
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CID3V2Tag : public CTag {
 public:
  // Looks for the tag ending at `end` (appended) or starting at `begin` (prepended),
  // inside the audio range [begin, end) of `stream`; nullptr when there is none. Sizes
  // read from the tag are checked against that range before use.
  // A read error of the stream leaves as its CMPAException.
  static std::unique_ptr<CID3V2Tag> Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                         std::uint64_t end);

 private:
  CID3V2Tag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended,
            float version)
      : CTag(stream, offset, length, appended, version, "ID3") {}
};

}  // namespace sundrel
