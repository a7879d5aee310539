#include "engine/mpa/vbri_header.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_header.h"

namespace sundrel {

namespace {
constexpr std::uint32_t kFieldsSize = 22;  // from the version to frames per entry
constexpr std::uint16_t kMaxEntrySize = 4;

std::uint32_t BigEndian(const std::uint8_t* p, std::uint32_t count) {
  std::uint32_t value = 0;
  for (std::uint32_t i = 0; i < count; ++i)
    value = (value << 8) | p[i];
  return value;
}
}  // namespace

std::unique_ptr<CVBRIHeader> CVBRIHeader::Read(CMPAStream* stream, std::uint64_t offset,
                                               const CMPAHeader& frameHeader) {
  std::unique_ptr<CVBRIHeader> header(new CVBRIHeader(stream, offset));
  const std::uint64_t size = stream->GetSize();
  std::uint64_t pos = offset + 4;
  if (pos > size || size - pos < kFieldsSize)
    throw CMPAException(CMPAException::IncompleteVBRHeader, stream->GetFilename());
  const std::uint8_t* p = stream->ReadBytes(kFieldsSize, pos, true);
  header->version = static_cast<std::uint16_t>(BigEndian(p, 2));
  header->encoderDelay = static_cast<float>(BigEndian(p + 2, 2));
  header->quality = BigEndian(p + 4, 2);
  header->bytes = BigEndian(p + 6, 4);
  header->frames = BigEndian(p + 10, 4);
  header->seekEntries = BigEndian(p + 14, 2) + 1;
  header->tableScale = static_cast<std::uint16_t>(BigEndian(p + 16, 2));
  header->entrySize = static_cast<std::uint16_t>(BigEndian(p + 18, 2));
  header->framesPerEntry = static_cast<std::uint16_t>(BigEndian(p + 20, 2));
  if (header->entrySize < 1 || header->entrySize > kMaxEntrySize)
    return nullptr;

  // At most 65536 entries of 4 bytes, and never more than the stream holds.
  std::uint64_t tableSize = std::uint64_t{header->seekEntries} * header->entrySize;
  if (pos > size || size - pos < tableSize)
    throw CMPAException(CMPAException::IncompleteVBRHeader, stream->GetFilename());
  p = stream->ReadBytes(static_cast<std::uint32_t>(tableSize), pos, true);
  header->seekTable.resize(header->seekEntries);
  for (std::uint32_t i = 0; i < header->seekEntries; ++i)
    header->seekTable[i] = BigEndian(p + std::size_t{i} * header->entrySize, header->entrySize);

  if (frameHeader.sampleRate > 0)
    header->lengthSeconds = static_cast<std::uint32_t>(std::uint64_t(frameHeader.samplesPerFrame) *
                                                       header->frames / frameHeader.sampleRate);
  return header;
}

std::uint32_t CVBRIHeader::SeekPosition(float percent) const {
  if (seekTable.empty() || lengthSeconds == 0)
    return 0;
  double p = percent > 0.0f ? std::min(static_cast<double>(percent), 100.0) : 0.0;  // NaN: 0
  const double lengthMs = lengthSeconds * 1000.0;
  const double target = std::min(p / 100.0 * lengthMs, lengthMs);
  const double step = lengthMs / static_cast<double>(seekTable.size());

  // Add up whole entries until the time they cover passes the target (the table's end
  // bounds the walk when rounding keeps the sum just below the full length).
  std::uint64_t position = 0;
  double covered = 0;
  std::size_t used = 0;
  while (covered <= target && used < seekTable.size()) {
    position += seekTable[used++];
    covered += step;
  }
  // Then take back the part of the last entry that lies beyond the target, in steps of
  // one frame, rounded to the nearest frame.
  if (framesPerEntry > 0) {
    double frames = framesPerEntry;
    double back = std::trunc(frames * (1.0 / (frames * 2.0) + (covered - target) / step));
    back = std::clamp(back, 0.0, frames);
    position -= static_cast<std::uint64_t>(seekTable[used - 1] * back / frames);
  }
  return static_cast<std::uint32_t>(
      std::min<std::uint64_t>(position, std::numeric_limits<std::uint32_t>::max()));
}

}  // namespace sundrel
