// The four bytes that open every MPEG audio frame, parsed into a plain value.
//
//   b0       b1        b2        b3
//   11111111 111VVLLC  BBBBRRPX  MMEECOEE
//            |  | | |  |   | ||  | | || emphasis (2 reserved)
//            |  | | |  |   | ||  | | |original
//            |  | | |  |   | ||  | | copyright
//            |  | | |  |   | ||  | mode extension
//            |  | | |  |   | ||  channel mode
//            |  | | |  |   | |private bit
//            |  | | |  |   | padding
//            |  | | |  |   sample rate index (3 reserved)
//            |  | | |  bitrate index (0 free format, 15 forbidden)
//            |  | | protection bit (0: a 16-bit CRC follows the header)
//            |  | layer (01 III, 10 II, 11 I, 00 reserved)
//            |  version (00 MPEG-2.5, 10 MPEG-2, 11 MPEG-1, 01 reserved)
//            sync (with b0: eleven set bits)
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpeg_layer.h"

namespace sundrel {

class CMPAHeader {
 public:
  // Parses the header at bytes4[0..3]. Throws CMPAException (HeaderCorrupt or FreeBitrate,
  // carrying fileName) when the bytes are not a header this program accepts; a header
  // object therefore always holds a fully parsed header.
  CMPAHeader(const std::uint8_t* bytes4, const std::string& fileName);

  // The same rules without an exception: the frame search probes many byte positions and
  // must stay cheap on both valid and damaged data. On failure *error (when given) tells
  // HeaderCorrupt from FreeBitrate.
  static std::optional<CMPAHeader> TryParse(const std::uint8_t* bytes4,
                                            CMPAException::ErrorID* error = nullptr) noexcept;

  // Cheap pre-test before parsing: 0xFF, then three set sync bits, then a bitrate index
  // other than 15.
  static bool IsSyncCandidate(const std::uint8_t* bytes4) {
    return bytes4[0] == 0xFF && bytes4[1] >= 0xE0 && bytes4[2] < 0xF0;
  }

  // Length of the whole frame in bytes, header included.
  std::uint32_t frameLength() const;
  // Bytes of Layer III side information after the header (and CRC), by version and
  // channel count; reported for every layer.
  std::uint32_t sideInfoSize() const;
  // Where a Xing or Info tag starts inside the frame: header, CRC, side information.
  std::uint32_t vbrTagOffset() const;

  // True when both headers can belong to one stream: same version, layer, sample rate,
  // channel count and emphasis. Bitrate, padding, CRC and the stereo flavour may differ.
  bool IsCompatibleWith(const CMPAHeader& other) const;
  bool IsSingleChannel() const { return channelMode == 3; }

  // Display texts ("MPEG 1", "Layer III", "Joint Stereo", "50/15ms"); empty for values
  // that have none.
  const char* VersionText() const;
  const char* LayerText() const;
  const char* ChannelModeText() const;
  const char* EmphasisText() const;

  bool lsf = false;      // MPEG-2 or MPEG-2.5
  int versionIndex = 0;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  MpegLayer layer = MpegLayer::kI;
  int emphasis = 0;                   // 0 none, 1 50/15 ms, 3 CCITT J.17
  int channelMode = 0;                // 0 stereo, 1 joint stereo, 2 dual channel, 3 single channel
  int sampleRate = 0;                 // Hz
  int samplesPerFrame = 0;            // per channel
  int bitrate = 0;                    // bit/s
  int padding = 0;                    // 0 or 1 slot
  std::uint16_t intensityBound = 32;  // first intensity-stereo subband (Layers I and II)
  std::uint16_t allocationTable = 0;  // Layer II bit-allocation table 0..4
  bool copyright = false;
  bool privateBit = false;
  bool original = false;
  bool crcProtected = false;
  std::uint8_t modeExtension = 0;

 private:
  CMPAHeader() = default;  // only TryParse fills an unparsed object
};

}  // namespace sundrel
