// The LAME encoder's tag, written behind a Xing/Info header: encoder version, VBR method,
// lowpass, bitrate and the fields a cutter rewrites (encoder delay and padding, music
// length, CRCs).
//
// Layout from its start t (the "LAME" text) in the long form (LAME 3.90 and later):
//   t+0   9  encoder text, e.g. "LAME3.99r"
//   t+9   1  tag revision (high nibble), VBR method (low nibble)
//   t+10  1  lowpass frequency / 100 Hz
//   t+11  8  peak amplitude, radio and audiophile replay gain
//   t+19  1  encoding flags and ATH type
//   t+20  1  bitrate (ABR target, CBR rate or VBR minimum, kbit/s)
//   t+21  3  encoder delay (12 bits), padding (12 bits)
//   t+24  4  misc, MP3 gain, preset and surround
//   t+28  4  music length in bytes (big-endian)
//   t+32  2  music CRC-16
//   t+34  2  tag CRC-16 over the frame's bytes up to t+34
// Encoders before 3.90 wrote only a 20-byte text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CLAMETag : public CTag {
 public:
  // Reads the tag whose "LAME" text starts at `offset`. Throws std::invalid_argument when
  // the text of a long-form tag is shorter than 8 characters, and what the stream throws
  // when the tag runs past its end.
  static std::unique_ptr<CLAMETag> Read(CMPAStream* stream, std::uint64_t offset);

  // Encoder text as UTF-8: the 20-byte text for old tags, the first 9 bytes (without a
  // trailing ".") for long-form ones; it ends at the first zero byte.
  const std::string& GetEncoder() const { return encoder_; }
  // Version digits after "LAME": "3.99" gives 3, 99 and GetVersion() 3.99; "3.100" gives
  // 3, 100 and 3.1. Compare the integers, not the float.
  int GetMajorVersion() const { return majorVersion_; }
  int GetMinorVersion() const { return minorVersion_; }
  // Written by an encoder before 3.90: only the text is meaningful.
  bool IsOldFormat() const { return oldFormat_; }
  int GetRevision() const { return revision_; }
  int GetVBRMethod() const { return vbrMethod_; }
  std::uint32_t GetLowpass() const { return lowpass_; }  // Hz
  std::uint8_t GetBitrate() const { return bitrate_; }

  // Long form only, when the stream holds the whole 36-byte tag.
  bool HasExtendedFields() const { return extended_; }
  std::uint32_t GetEncoderDelay() const { return encoderDelay_; }
  std::uint32_t GetEncoderPadding() const { return encoderPadding_; }
  std::uint32_t GetMusicLength() const { return musicLength_; }
  std::uint16_t GetMusicCRC() const { return musicCRC_; }
  std::uint16_t GetTagCRC() const { return tagCRC_; }

  // File offsets of the fields a cutter patches (see the layout above).
  static constexpr std::uint32_t kTagSize = 36;
  static constexpr std::uint32_t kDelayPaddingPos = 21;
  static constexpr std::uint32_t kMusicLengthPos = 28;
  static constexpr std::uint32_t kMusicCRCPos = 32;
  static constexpr std::uint32_t kTagCRCPos = 34;
  std::uint64_t DelayPaddingOffset() const { return offset_ + kDelayPaddingPos; }
  std::uint64_t MusicLengthOffset() const { return offset_ + kMusicLengthPos; }
  std::uint64_t MusicCRCOffset() const { return offset_ + kMusicCRCPos; }
  std::uint64_t TagCRCOffset() const { return offset_ + kTagCRCPos; }

 private:
  CLAMETag(CMPAStream* stream, std::uint64_t offset);

  std::string encoder_;
  int majorVersion_ = 0;
  int minorVersion_ = 0;
  bool oldFormat_ = false;
  int revision_ = 0;
  int vbrMethod_ = 0;
  std::uint32_t lowpass_ = 0;
  std::uint8_t bitrate_ = 0;
  bool extended_ = false;
  std::uint32_t encoderDelay_ = 0;
  std::uint32_t encoderPadding_ = 0;
  std::uint32_t musicLength_ = 0;
  std::uint16_t musicCRC_ = 0;
  std::uint16_t tagCRC_ = 0;
};

}  // namespace sundrel
