#include "engine/tasks/vbr_frame_writer.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "engine/tasks/crc16.h"

namespace sundrel {

namespace {

constexpr std::uint32_t kFramesFlag = 1;
constexpr std::uint32_t kBytesFlag = 2;
constexpr std::uint32_t kTocFlag = 4;
constexpr std::uint32_t kQualityFlag = 8;
constexpr std::uint32_t kTocSize = 100;
constexpr std::uint32_t kLameTagPos = 120;  // from the Xing signature
constexpr std::uint32_t kLameTagSize = 36;
constexpr std::uint32_t kLameDelayPaddingPos = 21;
constexpr std::uint32_t kLameMusicLengthPos = 28;
constexpr std::uint32_t kLameTagCrcPos = 34;

constexpr std::uint32_t kVbriDelayPos = 6;
constexpr std::uint32_t kVbriBytesPos = 10;
constexpr std::uint32_t kVbriFramesPos = 14;
constexpr std::uint32_t kVbriEntriesPos = 18;
constexpr std::uint32_t kVbriScalePos = 20;
constexpr std::uint32_t kVbriEntrySizePos = 22;
constexpr std::uint32_t kVbriFramesPerEntryPos = 24;
constexpr std::uint32_t kVbriTablePos = 26;

constexpr std::uint64_t kMax32 = std::numeric_limits<std::uint32_t>::max();

std::uint32_t GetBE(std::span<const std::uint8_t> bytes, std::size_t pos, int count) {
  std::uint32_t value = 0;
  for (int i = 0; i < count; ++i)
    value = (value << 8) | bytes[pos + i];
  return value;
}

void PutBE(std::span<std::uint8_t> bytes, std::size_t pos, std::uint64_t value, int count) {
  for (int i = count - 1; i >= 0; --i) {
    bytes[pos + i] = static_cast<std::uint8_t>(value & 0xFF);
    value >>= 8;
  }
}

// Where the fields of a Xing header lie for a flags value (positions from the signature).
struct XingLayout {
  std::optional<std::uint32_t> frames, bytes, toc, quality;
  std::uint32_t end = 8;
};

XingLayout LayoutFor(std::uint32_t flags) {
  XingLayout layout;
  if (flags & kFramesFlag) {
    layout.frames = layout.end;
    layout.end += 4;
  }
  if (flags & kBytesFlag) {
    layout.bytes = layout.end;
    layout.end += 4;
  }
  if (flags & kTocFlag) {
    layout.toc = layout.end;
    layout.end += kTocSize;
  }
  if (flags & kQualityFlag) {
    layout.quality = layout.end;
    layout.end += 4;
  }
  return layout;
}

// A LAME tag (or a tag of another encoder in LAME's layout) is recognised by its CRC, which
// LAME 3.90 and later always write: an old 20-byte text or stray bytes are left alone.
bool HasLameTag(std::span<const std::uint8_t> frame, std::uint32_t signatureOffset) {
  const std::size_t tag = std::size_t{signatureOffset} + kLameTagPos;
  if (tag + kLameTagSize > frame.size())
    return false;
  const std::uint16_t stored = static_cast<std::uint16_t>(GetBE(frame, tag + kLameTagCrcPos, 2));
  return LameCrc16(frame.first(tag + kLameTagCrcPos)) == stored;
}

std::array<std::uint8_t, kTocSize> TocFor(const COutputVBRInfo& info) {
  if (info.toc)
    return info.toc->Build();
  CTocBuilder linear;
  linear.AddSpan(info.frames, info.bytes);
  return linear.Build();
}

void PatchLameTag(std::span<std::uint8_t> frame, std::uint32_t signatureOffset,
                  const COutputVBRInfo& info) {
  const std::size_t tag = std::size_t{signatureOffset} + kLameTagPos;
  const std::size_t delayPos = tag + kLameDelayPaddingPos;
  std::uint32_t delay = (frame[delayPos] << 4) | (frame[delayPos + 1] >> 4);
  std::uint32_t padding = ((frame[delayPos + 1] & 0x0F) << 8) | frame[delayPos + 2];
  if (!info.keepEncoderDelay)
    delay = 0;
  if (!info.keepEncoderPadding)
    padding = 0;
  else if (info.paddingValue)
    padding = std::min<std::uint32_t>(*info.paddingValue, 0xFFF);
  PutBE(frame, delayPos, (std::uint64_t{delay} << 12) | padding, 3);

  const std::uint64_t musicLength = frame.size() + info.bytes;
  PutBE(frame, tag + kLameMusicLengthPos, musicLength <= kMax32 ? musicLength : 0, 4);

  PutBE(frame, tag + kLameTagCrcPos, LameCrc16(frame.first(tag + kLameTagCrcPos)), 2);
}

bool PatchXing(std::span<std::uint8_t> frame, std::uint32_t s, const COutputVBRInfo& info) {
  if (std::size_t{s} + 8 > frame.size())
    return false;
  const std::uint32_t oldFlags = GetBE(frame, s + 4, 4);
  const XingLayout oldLayout = LayoutFor(oldFlags);
  // A LAME tag, when there is one, starts right behind a complete header at s + 120.
  const bool lame = HasLameTag(frame, s);
  const std::size_t room = lame ? std::size_t{s} + kLameTagPos : frame.size();
  if (s + oldLayout.end > room)
    return false;

  std::uint32_t quality = oldLayout.quality ? GetBE(frame, s + *oldLayout.quality, 4) : 0;
  std::uint32_t flags = oldFlags & ~(kFramesFlag | kBytesFlag);
  if (info.frames <= kMax32)
    flags |= kFramesFlag;
  if (info.bytes <= kMax32)
    flags |= kBytesFlag;
  // Fields that a missing count makes room for move back; fields that no longer fit in the
  // frame are left out (quality first, then the seek table).
  while (s + LayoutFor(flags).end > room) {
    if (flags & kQualityFlag)
      flags &= ~kQualityFlag;
    else if (flags & kTocFlag)
      flags &= ~kTocFlag;
    else
      return false;
  }
  const XingLayout layout = LayoutFor(flags);

  if (info.infoSignature)
    std::memcpy(&frame[s], *info.infoSignature ? "Info" : "Xing", 4);
  PutBE(frame, s + 4, flags, 4);
  if (layout.frames)
    PutBE(frame, s + *layout.frames, info.frames, 4);
  if (layout.bytes)
    PutBE(frame, s + *layout.bytes, info.bytes, 4);
  if (layout.toc) {
    const std::array<std::uint8_t, kTocSize> toc = TocFor(info);
    std::copy(toc.begin(), toc.end(), frame.begin() + s + *layout.toc);
  }
  if (layout.quality)
    PutBE(frame, s + *layout.quality, quality, 4);
  // Leftovers of the old layout behind the new one (a field that was dropped) are cleared.
  for (std::uint32_t pos = layout.end; pos < oldLayout.end; ++pos)
    frame[s + pos] = 0;

  if (lame)
    PatchLameTag(frame, s, info);
  return true;
}

bool PatchVbri(std::span<std::uint8_t> frame, std::uint32_t s, const COutputVBRInfo& info) {
  if (std::size_t{s} + kVbriTablePos > frame.size())
    return false;
  const std::uint64_t bytes = info.bytes + info.vbriExtraBytes;
  PutBE(frame, s + kVbriBytesPos, bytes <= kMax32 ? bytes : 0, 4);
  PutBE(frame, s + kVbriFramesPos, info.frames <= kMax32 ? info.frames : 0, 4);
  if (!info.keepEncoderDelay)
    PutBE(frame, s + kVbriDelayPos, 0, 2);

  // The table: entry j holds the bytes of frames [j * perEntry, (j + 1) * perEntry) divided
  // by the scale. The entry count and size stay; frames per entry and the scale are chosen
  // so that the table covers the output and every entry fits its size.
  const std::uint32_t entrySize = GetBE(frame, s + kVbriEntrySizePos, 2);
  if (entrySize < 1 || entrySize > 4)
    return true;
  const std::size_t tableStart = std::size_t{s} + kVbriTablePos;
  const std::uint64_t fitting = (frame.size() - tableStart) / entrySize;
  const std::uint64_t entries =
      std::min<std::uint64_t>(GetBE(frame, s + kVbriEntriesPos, 2) + 1ull, fitting);
  if (entries == 0)
    return true;

  CTocBuilder linear;
  const CTocBuilder* offsets = info.toc;
  if (!offsets) {
    linear.AddSpan(info.frames, info.bytes);
    offsets = &linear;
  }
  const std::uint64_t perEntry =
      std::clamp<std::uint64_t>((info.frames + entries - 1) / entries, 1, 0xFFFF);
  const std::uint64_t maxValue = entrySize == 4 ? kMax32 : (1ull << (8 * entrySize)) - 1;
  std::uint64_t largest = 0;
  for (std::uint64_t j = 0; j < entries; ++j)
    largest = std::max(
        largest, offsets->OffsetOfFrame((j + 1) * perEntry) - offsets->OffsetOfFrame(j * perEntry));
  std::uint64_t scale = std::max<std::uint64_t>(GetBE(frame, s + kVbriScalePos, 2), 1);
  scale = std::min<std::uint64_t>(std::max(scale, (largest + maxValue - 1) / maxValue), 0xFFFF);

  PutBE(frame, s + kVbriScalePos, scale, 2);
  PutBE(frame, s + kVbriFramesPerEntryPos, perEntry, 2);
  for (std::uint64_t j = 0; j < entries; ++j) {
    const std::uint64_t span =
        offsets->OffsetOfFrame((j + 1) * perEntry) - offsets->OffsetOfFrame(j * perEntry);
    PutBE(frame, tableStart + j * entrySize, std::min(span / scale, maxValue),
          static_cast<int>(entrySize));
  }
  return true;
}

}  // namespace

bool PatchVBRFrame(std::span<std::uint8_t> frame, VBRFrameKind kind, std::uint32_t signatureOffset,
                   const COutputVBRInfo& info) {
  switch (kind) {
    case VBRFrameKind::Xing:
      return PatchXing(frame, signatureOffset, info);
    case VBRFrameKind::VBRI:
      return PatchVbri(frame, signatureOffset, info);
    case VBRFrameKind::None:
      break;
  }
  return false;
}

bool BuildFreshVBRFrame(std::span<std::uint8_t> frame, const CMPAHeader& header, bool info,
                        std::uint64_t frames, std::uint64_t bytes) {
  // Decoders (and the stream layer's fixed finder) look for the tag right after the side
  // information counted from the header, whether a CRC follows the header or not; LAME
  // writes it there too.
  const std::uint32_t t = 4 + header.sideInfoSize();
  if (header.layer != MpegLayer::kIII || frame.size() != header.frameLength() ||
      std::size_t{t} + 16 > frame.size())
    return false;
  // Decoders recognise the frame as an information frame only when its side information is
  // all zero (libmpg123 checks exactly that); a zero side information also plays as
  // silence where a decoder does not look for the tag.
  const std::uint32_t sideStart = header.crcProtected ? 6 : 4;
  std::fill(frame.begin() + sideStart, frame.end(), 0);
  std::memcpy(&frame[t], info ? "Info" : "Xing", 4);
  std::uint32_t flags = 0;
  std::uint32_t pos = t + 8;
  if (frames <= kMax32) {
    flags |= kFramesFlag;
    PutBE(frame, pos, frames, 4);
    pos += 4;
  }
  if (bytes <= kMax32) {
    flags |= kBytesFlag;
    PutBE(frame, pos, bytes, 4);
  }
  PutBE(frame, t + 4, flags, 4);
  if (header.crcProtected) {
    // The CRC covers the side information, which the tag's first bytes overlap here.
    const std::uint32_t side = header.sideInfoSize();
    std::uint16_t crc = MpegCrc16Bits(kMpegCrcInit, frame.subspan(2, 2), 16);
    crc = MpegCrc16Bits(crc, frame.subspan(6, side), side * 8ull);
    PutBE(frame, 4, crc, 2);
  }
  return true;
}

CVBRFrameCounts ReadVBRFrameCounts(std::span<const std::uint8_t> frame, VBRFrameKind kind,
                                   std::uint32_t signatureOffset) {
  CVBRFrameCounts counts;
  const std::size_t s = signatureOffset;
  if (kind == VBRFrameKind::Xing) {
    if (s + 8 > frame.size())
      return counts;
    const XingLayout layout = LayoutFor(GetBE(frame, s + 4, 4));
    if (layout.frames && s + *layout.frames + 4 <= frame.size())
      counts.frames = GetBE(frame, s + *layout.frames, 4);
    if (layout.bytes && s + *layout.bytes + 4 <= frame.size())
      counts.bytes = GetBE(frame, s + *layout.bytes, 4);
    if (layout.toc && s + *layout.toc + kTocSize <= frame.size()) {
      std::array<std::uint8_t, kTocSize> toc{};
      std::copy_n(frame.begin() + s + *layout.toc, kTocSize, toc.begin());
      counts.toc = toc;
    }
    if (HasLameTag(frame, signatureOffset)) {
      counts.lameTag = true;
      const std::size_t tag = s + kLameTagPos;
      counts.musicLength = GetBE(frame, tag + kLameMusicLengthPos, 4);
      const std::size_t delayPos = tag + kLameDelayPaddingPos;
      counts.encoderDelay = (frame[delayPos] << 4) | (frame[delayPos + 1] >> 4);
      counts.encoderPadding = ((frame[delayPos + 1] & 0x0F) << 8) | frame[delayPos + 2];
    }
  } else if (kind == VBRFrameKind::VBRI) {
    if (s + kVbriTablePos > frame.size())
      return counts;
    counts.bytes = GetBE(frame, s + kVbriBytesPos, 4);
    counts.frames = GetBE(frame, s + kVbriFramesPos, 4);
  }
  return counts;
}

}  // namespace sundrel
