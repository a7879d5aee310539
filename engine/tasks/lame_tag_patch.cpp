/*
 * Writes LAME tag fields into a Xing/Info frame held in memory. WriteLameDelayPadding patches
 * delay and padding in a tag that is already there, and AddLameTagToFreshFrame fills a fresh frame
 * with counts, TOC, quality and a whole tag. Both end in PutDelayPaddingAndCrc, so the CRC is
 * computed last, over every byte before it. Each checks all its inputs before the first write, so
 * a false return leaves the frame as it was.
 */
#include "engine/tasks/lame_tag_patch.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/mpa/lame_tag.h"
#include "engine/tasks/crc16.h"
#include "engine/tasks/vbr_frame_writer.h"

namespace sundrel {

namespace {

constexpr std::uint32_t kAllFlags = 0x0F;  // frames, bytes, TOC, quality
constexpr std::uint32_t kTocPos = 16;
constexpr std::uint32_t kQualityPos = 116;
constexpr std::uint32_t kLameTagPos = 120;
// The text a LAME tag starts with. Readers look for "LAME" before they trust the fields
// (libavformat among them); the revision byte stays 0, the tag layout LAME 3.90 began.
constexpr char kEncoderText[] = "LAME3.100";
constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

// Writes the low `count` bytes of `value` big-endian, filling from the last byte back: 0x123456
// with count 3 puts 0x12, 0x34, 0x56 at pos, pos + 1, pos + 2. Higher bytes are dropped.
void PutBE(std::span<std::uint8_t> bytes, std::size_t pos, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    bytes[pos + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Delay takes the upper 12 bits of the three bytes and padding the lower 12: delay 576 and padding
// 1000 give (576 << 12) | 1000 = 0x2403E8. Callers check Fits first, so padding never spills into
// delay's bits. The CRC covers the frame from its start up to the CRC field, so it must follow
// every other write.
void PutDelayPaddingAndCrc(std::span<std::uint8_t> frame, std::size_t tag,
                           LameDelayPadding values) {
  PutBE(frame, tag + CLAMETag::kDelayPaddingPos,
        (std::uint64_t{values.delay} << 12) | values.padding, 3);
  PutBE(frame, tag + CLAMETag::kTagCRCPos, LameCrc16(frame.first(tag + CLAMETag::kTagCRCPos)), 2);
}

// The Xing signature follows the 4-byte frame header and the side information.
std::uint32_t SignatureOffsetOf(const CMPAHeader& header) {
  return 4 + header.sideInfoSize();
}

}  // namespace

bool WriteLameDelayPadding(std::span<std::uint8_t> frame, std::uint32_t signatureOffset,
                           LameDelayPadding values) {
  if (!values.Fits())
    return false;
  if (!ReadVBRFrameCounts(frame, VBRFrameKind::Xing, signatureOffset).lameTag)
    return false;
  PutDelayPaddingAndCrc(frame, std::size_t{signatureOffset} + kLameTagPos, values);
  return true;
}

bool FreshFrameHoldsLameTag(const CMPAHeader& header) {
  return header.layer == MpegLayer::kIII &&
         std::size_t{SignatureOffsetOf(header)} + kLameTagPos + CLAMETag::kTagSize <=
             header.frameLength();
}

bool AddLameTagToFreshFrame(std::span<std::uint8_t> frame, const CMPAHeader& header,
                            const CTocBuilder& toc, LameDelayPadding values) {
  // A span of another length than the header's frame would not match the room
  // FreshFrameHoldsLameTag measured. Counts above 32 bits cannot go in the 4-byte fields.
  if (!FreshFrameHoldsLameTag(header) || frame.size() != header.frameLength() || !values.Fits() ||
      toc.Frames() > kMax32 || toc.Bytes() > kMax32)
    return false;
  const std::size_t s = SignatureOffsetOf(header);
  PutBE(frame, s + 4, kAllFlags, 4);
  PutBE(frame, s + 8, toc.Frames(), 4);
  PutBE(frame, s + 12, toc.Bytes(), 4);
  const auto entries = toc.Build();
  std::copy(entries.begin(), entries.end(),
            frame.begin() + static_cast<std::ptrdiff_t>(s + kTocPos));
  PutBE(frame, s + kQualityPos, 0, 4);

  const std::size_t tag = s + kLameTagPos;
  // The tag is zeroed first, so every field not written below reads as 0.
  std::fill(frame.begin() + static_cast<std::ptrdiff_t>(tag),
            frame.begin() + static_cast<std::ptrdiff_t>(tag + CLAMETag::kTagSize), 0);
  std::memcpy(&frame[tag], kEncoderText, sizeof kEncoderText - 1);
  // Counts this frame plus the bytes the TOC covers: a 417-byte frame with toc.Bytes() 1000000
  // gives 1000417. A sum above 32 bits leaves the field 0.
  const std::uint64_t musicLength = frame.size() + toc.Bytes();
  PutBE(frame, tag + CLAMETag::kMusicLengthPos, musicLength <= kMax32 ? musicLength : 0, 4);
  PutDelayPaddingAndCrc(frame, tag, values);
  return true;
}

}  // namespace sundrel
