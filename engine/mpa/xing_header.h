// Xing header ("Xing" in VBR files, "Info" in CBR ones), all numbers big-endian:
//   +0 signature  +4 flags  then, each only when its flag is set:
//   frames (1, 4 bytes)  bytes (2, 4 bytes)  TOC (4, 100 one-byte entries)  quality (8, 4 bytes)
// A LAME tag may follow at +120.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/mpa/lame_tag.h"
#include "engine/mpa/vbr_header.h"

namespace sundrel {

class CXINGHeader : public CVBRHeader {
 public:
  enum Flags : std::uint32_t { kFramesFlag = 1, kBytesFlag = 2, kTocFlag = 4, kQualityFlag = 8 };
  static constexpr std::uint32_t kTocEntries = 100;
  static constexpr std::uint32_t kLameTagPos = 120;

  // Reads the header whose signature starts at `offset` (the caller has checked it). Throws
  // CMPAException IncompleteVBRHeader when a field runs past the end of the stream. A LAME
  // tag that cannot be read (cut short, or a text shorter than 8 characters) is left out.
  static std::unique_ptr<CXINGHeader> Read(CMPAStream* stream, std::uint64_t offset);
  // Whether the 4 bytes are "Xing" or "Info".
  static bool IsSignature(const std::uint8_t* bytes4);

  // Interpolates the TOC; without a TOC, the linear estimate percent / 100 * bytes.
  std::uint32_t SeekPosition(float percent) const override;

  bool IsInfo() const { return signature == "Info"; }
  bool HasToc() const { return (flags & kTocFlag) != 0; }

  std::string signature;  // "Xing" or "Info"
  std::uint32_t flags = 0;
  std::unique_ptr<CLAMETag> lameTag;  // none when absent

  // File offsets of the fields a cutter patches; empty when the flag is clear.
  std::uint64_t FlagsOffset() const { return headerOffset + 4; }
  std::optional<std::uint64_t> framesOffset;
  std::optional<std::uint64_t> bytesOffset;
  std::optional<std::uint64_t> tocOffset;
  std::optional<std::uint64_t> qualityOffset;

 private:
  CXINGHeader(CMPAStream* stream, std::uint64_t headerOffset) : CVBRHeader(stream, headerOffset) {}
};

}  // namespace sundrel
