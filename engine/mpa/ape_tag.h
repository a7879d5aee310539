// APE (v1 and v2): a tag in front of the audio (its header) or behind it (its footer), both marked
// "APETAGEX".
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CAPETag : public CTag {
 public:
  // Looks for the tag ending at `end` (appended) or starting at `begin` (prepended),
  // inside the audio range [begin, end) of `stream`; nullptr when there is none. Sizes
  // read from the tag are checked against that range before use.
  // A read error of the stream leaves as its CMPAException.
  static std::unique_ptr<CAPETag> Find(CMPAStream* stream, bool appended, std::uint64_t begin,
                                       std::uint64_t end);

 private:
  CAPETag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended,
          float version)
      : CTag(stream, offset, length, appended, version, "APE") {}
};

}  // namespace sundrel
