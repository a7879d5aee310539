// MusicMatch: a tag behind the audio that ends in a 48-byte footer ("Brava Software Inc.").
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CMusicMatchTag : public CTag {
 public:
  // Looks for the tag ending at `end` (appended) or starting at `begin` (prepended),
  // inside the audio range [begin, end) of `stream`; nullptr when there is none. Sizes
  // read from the tag are checked against that range before use.
  // Only appended. Throws std::runtime_error when the footer is there but the version
  // information block cannot be found for any known metadata size.
  static std::unique_ptr<CMusicMatchTag> Find(CMPAStream* stream, bool appended,
                                              std::uint64_t begin, std::uint64_t end);

 private:
  CMusicMatchTag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended,
                 float version)
      : CTag(stream, offset, length, appended, version, "MM") {}
};

}  // namespace sundrel
