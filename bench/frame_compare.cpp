// Checks the outputs of a lossless run against its sources, frame by frame: the audio
// frames of the outputs, taken in the order given, must be the audio frames of the sources,
// in their order, byte for byte, none lost, none doubled, none changed.
//
//   frame_compare <source>... -- <output>...
//
// The walk here is deliberately its own (a plain MPEG audio header parser), not the
// engine's: a fault in the engine's frame walk must not hide itself. Each file is read
// whole. A leading ID3v2 tag is skipped by its size; a first frame that holds a Xing, Info
// or VBRI header is an information frame, not audio, and is left out; the frames must
// follow each other without a gap, and what follows the last frame must be a trailing tag
// (APE, Lyrics3, ID3v1) or nothing. Prints the frame counts; exit status 0 when all agree,
// 1 with the first difference described otherwise, 2 on a usage or read error.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct Frame {
  std::size_t hash;
  std::uint32_t length;
  bool operator==(const Frame&) const = default;
};

struct Walk {
  std::vector<Frame> frames;
  bool infoFrame = false;
  std::string error;  // empty when the file is well formed
};

// Frame length of the header at p, or nothing when p holds no valid header.
std::optional<std::uint32_t> FrameLength(const std::uint8_t* p) {
  if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0)
    return std::nullopt;
  const int version = (p[1] >> 3) & 3;  // 0 MPEG-2.5, 2 MPEG-2, 3 MPEG-1
  const int layer = 4 - ((p[1] >> 1) & 3);
  const int bitrateIndex = p[2] >> 4;
  const int rateIndex = (p[2] >> 2) & 3;
  if (version == 1 || layer == 4 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
    return std::nullopt;
  static const int kBitrates[2][3][15] = {
      {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
       {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
       {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
      {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
       {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
  static const int kRates[3] = {44100, 48000, 32000};
  const bool mpeg1 = version == 3;
  const int rate = kRates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
  const int bitrate = kBitrates[mpeg1 ? 0 : 1][layer - 1][bitrateIndex] * 1000;
  const int padding = (p[2] >> 1) & 1;
  if (layer == 1)
    return static_cast<std::uint32_t>((12 * bitrate / rate + padding) * 4);
  const int factor = layer == 3 && !mpeg1 ? 72 : 144;
  return static_cast<std::uint32_t>(factor * bitrate / rate + padding);
}

bool HoldsInfoHeader(const std::uint8_t* frame, std::uint32_t length) {
  const bool mpeg1 = ((frame[1] >> 3) & 3) == 3;
  const bool mono = (frame[3] >> 6) == 3;
  const std::uint32_t xingAt = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
  auto at = [&](std::uint32_t offset, const char* text) {
    return offset + 4 <= length && std::memcmp(frame + offset, text, 4) == 0;
  };
  return at(xingAt, "Xing") || at(xingAt, "Info") || at(36, "VBRI");
}

bool IsTrailingTags(const std::uint8_t* p, std::size_t size) {
  // Peeled from the end: ID3v1, then Lyrics3 v2 ("LYRICS200"), then APE ("APETAGEX" footer).
  if (size >= 128 && std::memcmp(p + size - 128, "TAG", 3) == 0)
    size -= 128;
  if (size >= 15 && std::memcmp(p + size - 9, "LYRICS200", 9) == 0) {
    const std::size_t length =
        std::stoul(std::string(reinterpret_cast<const char*>(p) + size - 15, 6));
    if (length + 15 > size)
      return false;
    size -= length + 15;
  }
  if (size >= 32 && std::memcmp(p + size - 32, "APETAGEX", 8) == 0) {
    const std::uint32_t length = p[size - 20] | p[size - 19] << 8 | p[size - 18] << 16 |
                                 static_cast<std::uint32_t>(p[size - 17]) << 24;
    const bool header = p[size - 9] & 0x80;
    const std::size_t total = length + (header ? 32 : 0);
    if (total > size)
      return false;
    size -= total;
  }
  return size == 0;
}

Walk WalkFile(const std::string& path) {
  Walk walk;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    walk.error = "cannot read";
    return walk;
  }
  const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  const std::uint8_t* p = bytes.data();
  const std::size_t size = bytes.size();
  std::size_t at = 0;
  if (size >= 10 && std::memcmp(p, "ID3", 3) == 0) {
    const std::size_t tagSize =
        (p[6] & 0x7F) << 21 | (p[7] & 0x7F) << 14 | (p[8] & 0x7F) << 7 | (p[9] & 0x7F);
    at = 10 + tagSize + ((p[5] & 0x10) ? 10 : 0);
  }
  bool first = true;
  while (at + 4 <= size) {
    const std::optional<std::uint32_t> length = FrameLength(p + at);
    if (!length || *length == 0 || at + *length > size)
      break;
    if (first && HoldsInfoHeader(p + at, *length)) {
      walk.infoFrame = true;
    } else {
      const std::string_view frame(reinterpret_cast<const char*>(p + at), *length);
      walk.frames.push_back({std::hash<std::string_view>{}(frame), *length});
    }
    first = false;
    at += *length;
  }
  if (walk.frames.empty())
    walk.error = "no audio frame";
  else if (!IsTrailingTags(p + at, size - at))
    walk.error = "bytes at offset " + std::to_string(at) + " are neither a frame nor a tag";
  return walk;
}

// Appends the frames of `paths` to `all`; false (with a message) when one is malformed.
bool Collect(const std::vector<std::string>& paths, std::vector<Frame>& all, const char* what) {
  for (const std::string& path : paths) {
    Walk walk = WalkFile(path);
    if (!walk.error.empty()) {
      std::fprintf(stderr, "%s %s: %s\n", what, path.c_str(), walk.error.c_str());
      return false;
    }
    all.insert(all.end(), walk.frames.begin(), walk.frames.end());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sources, outputs;
  bool afterSeparator = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0 && !afterSeparator)
      afterSeparator = true;
    else
      (afterSeparator ? outputs : sources).push_back(argv[i]);
  }
  if (sources.empty() || outputs.empty()) {
    std::fprintf(stderr, "usage: %s <source>... -- <output>...\n", argv[0]);
    return 2;
  }
  std::vector<Frame> expected, found;
  if (!Collect(sources, expected, "source"))
    return 2;
  if (!Collect(outputs, found, "output"))
    return 1;
  std::printf("source frames %zu\noutput frames %zu\n", expected.size(), found.size());
  std::size_t i = 0;
  while (i < expected.size() && i < found.size() && expected[i] == found[i])
    ++i;
  if (i == expected.size() && i == found.size())
    return 0;
  if (i == found.size())
    std::fprintf(stderr, "frames lost: the outputs end after %zu of %zu source frames\n", i,
                 expected.size());
  else if (i == expected.size())
    std::fprintf(stderr, "%zu frames more in the outputs than in the sources\n",
                 found.size() - expected.size());
  else if (i > 0 && found[i] == expected[i - 1])
    std::fprintf(stderr, "frame %zu doubled in the outputs\n", i - 1);
  else if (i + 1 < expected.size() && found[i] == expected[i + 1])
    std::fprintf(stderr, "frame %zu lost in the outputs\n", i);
  else
    std::fprintf(stderr, "frame %zu differs in the outputs\n", i);
  return 1;
}
