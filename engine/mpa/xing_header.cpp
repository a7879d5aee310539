#include "engine/mpa/xing_header.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "engine/mpa/mpa_exception.h"

namespace sundrel {

namespace {
// The TOC maps each whole percent of the playing time to a position in 1/256 of the
// stream's bytes.
constexpr double kTocScale = 256.0;

double ClampPercent(float percent) {
  if (!(percent > 0.0f))  // also NaN
    return 0.0;
  return std::min(static_cast<double>(percent), 100.0);
}
}  // namespace

bool CXINGHeader::IsSignature(const std::uint8_t* bytes4) {
  return std::memcmp(bytes4, "Xing", 4) == 0 || std::memcmp(bytes4, "Info", 4) == 0;
}

std::unique_ptr<CXINGHeader> CXINGHeader::Read(CMPAStream* stream, std::uint64_t offset) {
  std::unique_ptr<CXINGHeader> header(new CXINGHeader(stream, offset));
  try {
    std::uint64_t pos = offset;
    const std::uint8_t* bytes = stream->ReadBytes(4, pos, true);
    header->signature.assign(reinterpret_cast<const char*>(bytes), 4);
    header->flags = stream->ReadBigEndian(4, pos);
    if ((header->flags & kFramesFlag) != 0) {
      header->framesOffset = pos;
      header->frames = stream->ReadBigEndian(4, pos);
    }
    if ((header->flags & kBytesFlag) != 0) {
      header->bytesOffset = pos;
      header->bytes = stream->ReadBigEndian(4, pos);
    }
    if ((header->flags & kTocFlag) != 0) {
      header->tocOffset = pos;
      bytes = stream->ReadBytes(kTocEntries, pos, true);
      header->seekTable.assign(bytes, bytes + kTocEntries);
      header->seekEntries = kTocEntries;
    }
    if ((header->flags & kQualityFlag) != 0) {
      header->qualityOffset = pos;
      header->quality = stream->ReadBigEndian(4, pos);
    }
  } catch (const CMPAEndOfFileException&) {
    throw CMPAException(CMPAException::IncompleteVBRHeader, stream->GetFilename());
  }

  // The LAME tag is optional: one that is cut short or unreadable leaves a valid Xing
  // header without it rather than making the whole file unreadable.
  std::uint64_t lamePos = offset + kLameTagPos;
  if (lamePos <= stream->GetSize() && stream->GetSize() - lamePos >= 4) {
    std::uint64_t pos = lamePos;
    if (std::memcmp(stream->ReadBytes(4, pos, false), "LAME", 4) == 0) {
      try {
        header->lameTag = CLAMETag::Read(stream, lamePos);
      } catch (const std::invalid_argument&) {
      } catch (const CMPAEndOfFileException&) {
      }
    }
  }
  return header;
}

std::uint32_t CXINGHeader::SeekPosition(float percent) const {
  double p = ClampPercent(percent);
  if (seekTable.size() < kTocEntries)
    return static_cast<std::uint32_t>(p / 100.0 * bytes);
  // 100 % falls in the last interval (99..100) rather than past the table.
  std::size_t i = std::min(static_cast<std::size_t>(p), std::size_t{kTocEntries - 1});
  double a = seekTable[i];
  double b = i + 1 < kTocEntries ? seekTable[i + 1] : kTocScale;
  return static_cast<std::uint32_t>((a + (p - static_cast<double>(i)) * (b - a)) / kTocScale *
                                    bytes);
}

}  // namespace sundrel
