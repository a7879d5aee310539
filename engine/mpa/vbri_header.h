// Fraunhofer VBRI header, always at +36 in its frame, all numbers big-endian:
//   +0 "VBRI"  +4 version (2)  +6 encoder delay (2)  +8 quality (2)  +10 bytes (4)
//   +14 frames (4)  +18 table entries - 1 (2)  +20 table scale (2)  +22 entry size (2)
//   +24 frames per entry (2)  +26 the table, entries of `entry size` bytes
#pragma once

#include <cstdint>
#include <memory>

#include "engine/mpa/vbr_header.h"

namespace sundrel {

class CMPAHeader;

class CVBRIHeader : public CVBRHeader {
 public:
  static constexpr std::uint32_t kFramePos = 36;
  static constexpr std::uint32_t kBytesPos = 10;
  static constexpr std::uint32_t kFramesPos = 14;
  static constexpr std::uint32_t kTablePos = 26;

  // Reads the header whose "VBRI" starts at `offset`, in a frame described by `header`.
  // nullptr when the entry size is not 1 to 4 bytes; throws CMPAException
  // IncompleteVBRHeader when the header or its table runs past the end of the stream.
  static std::unique_ptr<CVBRIHeader> Read(CMPAStream* stream, std::uint64_t offset,
                                           const CMPAHeader& header);

  // Walks the table by time; table entries are used as stored (the scale is not applied).
  std::uint32_t SeekPosition(float percent) const override;

  std::uint16_t version = 0;
  float encoderDelay = 0;
  std::uint16_t tableScale = 0;
  std::uint16_t entrySize = 0;  // bytes per table entry, 1 to 4
  std::uint16_t framesPerEntry = 0;
  std::uint32_t lengthSeconds = 0;  // frames * samples per frame / sample rate

  // File offsets of the fields a cutter patches.
  std::uint64_t BytesOffset() const { return headerOffset + kBytesPos; }
  std::uint64_t FramesOffset() const { return headerOffset + kFramesPos; }
  std::uint64_t TableOffset() const { return headerOffset + kTablePos; }

 private:
  CVBRIHeader(CMPAStream* stream, std::uint64_t headerOffset) : CVBRHeader(stream, headerOffset) {}
};

}  // namespace sundrel
