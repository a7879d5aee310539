// Info headers that sit in the first frame of many MPEG audio files instead of audio:
// Xing/Info (with an optional LAME tag) and Fraunhofer VBRI. They state the stream's frame
// and byte counts and a seek table; the cutter and joiner skip, copy or patch that frame.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {

class CMPAFrameRef;

class CVBRHeader {
 public:
  virtual ~CVBRHeader() = default;
  CVBRHeader(const CVBRHeader&) = delete;
  CVBRHeader& operator=(const CVBRHeader&) = delete;

  // Byte offset into the audio data at `percent` (0 to 100; values outside are clamped)
  // of the playing time, from the seek table.
  virtual std::uint32_t SeekPosition(float percent) const = 0;

  // Looks for a header in `frame` at its fixed places: Xing/Info right after the side
  // information (a CRC is not counted), else VBRI at +36. nullptr when there is none.
  // Throws CMPAException IncompleteVBRHeader when a signature is there but the header runs
  // past the end of the stream.
  static std::unique_ptr<CVBRHeader> FindFixed(const CMPAFrameRef& frame);
  // Like FindFixed, but the Xing/Info signature may start at any byte from the fixed place
  // on, as long as it lies inside the frame and below file offset 3000 (this also finds
  // the header of a CRC-protected frame, 2 bytes further on).
  static std::unique_ptr<CVBRHeader> FindScanning(const CMPAFrameRef& frame);

  CMPAStream* stream = nullptr;    // where the header was read; not owned
  std::uint64_t headerOffset = 0;  // file offset of the signature ("Xing", "Info", "VBRI")
  std::uint32_t bytes = 0;         // stream bytes as stated (0 when absent)
  std::uint32_t frames = 0;        // stream frames as stated (0 when absent)
  std::uint32_t quality = 0;       // 0 when absent
  std::vector<std::uint32_t> seekTable;
  std::uint32_t seekEntries = 0;  // == seekTable.size()

 protected:
  CVBRHeader(CMPAStream* stream, std::uint64_t headerOffset)
      : stream(stream), headerOffset(headerOffset) {}
};

}  // namespace sundrel
