// Decoding whole files with libmpg123, to check what a listener would hear in an output.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sundrel::test {

struct DecodedAudio {
  bool ok = false;  // libmpg123 opened the file and decoded it to the end
  long rate = 0;
  int channels = 0;
  std::vector<std::int16_t> samples;  // interleaved
  std::int64_t frames = 0;            // MPEG frames decoded (a Xing/Info frame is not one)

  std::int64_t SamplesPerChannel() const {
    return channels ? static_cast<std::int64_t>(samples.size()) / channels : 0;
  }
};

// Decodes `file` to signed 16-bit samples. Without `gapless` every frame gives its full
// sample count (no encoder delay or padding removed), so sample k of channel c lies in
// frame k / samplesPerFrame, shifted by the decoder's own filter delay.
DecodedAudio DecodeWithMpg123(const std::filesystem::path& file, bool gapless = false);

// What two independent decoders say is wrong with `file`: the error, warning and note lines
// of `mpg123 -t` (decode without output) and everything `ffmpeg -v error` prints while
// decoding it, one per line; "" when neither finds anything wrong.
std::string DecoderComplaints(const std::filesystem::path& file);

}  // namespace sundrel::test
