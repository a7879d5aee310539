#include "engine/mpa/riff_wave.h"

#include <algorithm>
#include <cstring>

namespace sundrel {

namespace {

constexpr std::uint64_t kRiffHeaderSize = 12;
constexpr std::uint64_t kChunkHeaderSize = 8;
// A "fmt " chunk holds at least the format tag and the fields after it.
constexpr std::uint32_t kShortestFormatChunk = 2;
// Enough to find "fmt " and "data" behind any sensible number of "LIST", "bext" or "JUNK"
// chunks, without walking a damaged file's garbage chunk by chunk.
constexpr int kMaxChunks = 1024;

bool Is(const std::uint8_t* bytes, const char* id) {
  return std::memcmp(bytes, id, 4) == 0;
}

}  // namespace

std::optional<RiffWaveLayout> ReadRiffWaveLayout(CMPAStream& stream) {
  const std::uint64_t size = stream.GetSize();
  if (size < kRiffHeaderSize)
    return std::nullopt;
  std::uint64_t at = 0;
  const std::uint8_t* head = stream.ReadBytes(kRiffHeaderSize, at, false);
  if (!Is(head, "RIFF") || !Is(head + 8, "WAVE"))
    return std::nullopt;

  RiffWaveLayout layout;
  at = kRiffHeaderSize;
  for (int chunk = 0; chunk < kMaxChunks && size - at >= kChunkHeaderSize; ++chunk) {
    std::uint64_t offset = at;
    const std::uint8_t* header = stream.ReadBytes(kChunkHeaderSize, offset, false);
    const bool isFormat = Is(header, "fmt ");
    const bool isData = Is(header, "data");
    offset = at + 4;
    const std::uint64_t length = stream.ReadLittleEndian(4, offset, false);
    const std::uint64_t body = at + kChunkHeaderSize;
    if (isFormat && length >= kShortestFormatChunk && size - body >= kShortestFormatChunk) {
      std::uint64_t tagAt = body;
      layout.formatTag = static_cast<std::uint16_t>(stream.ReadLittleEndian(2, tagAt, false));
    }
    if (isData) {
      // Streams written on the fly carry 0 or 0xFFFFFFFF here: the data runs to the end.
      layout.hasData = true;
      layout.dataBegin = body;
      layout.dataEnd = length == 0 || length > size - body ? size : body + length;
      return layout;
    }
    if (length > size - body)
      break;
    at = body + length + (length & 1);  // chunks are padded to an even length
  }
  return layout;
}

}  // namespace sundrel
