// CConversionTask::BuildWaveHeader: the header of the PCM stream fed to the encoder.
#include <cstring>

#include "engine/tasks/conversion_task.h"

namespace sundrel {

namespace {

// Stores the low `bytes` bytes of `value`, least significant first: 36 over 4 bytes becomes 24 00
// 00 00.
void PutLittleEndian(std::uint8_t* at, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i)
    at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

}  // namespace

void CConversionTask::BuildWaveHeader(std::array<std::uint8_t, 44>& header, std::uint32_t dataBytes,
                                      bool bits32, bool bits16) const {
  std::uint8_t* h = header.data();
  std::memcpy(h + 0, "RIFF", 4);
  PutLittleEndian(h + 4, dataBytes + 36u, 4);  // wraps: 0xFFFFFFFF (unknown) gives 35
  std::memcpy(h + 8, "WAVE", 4);
  std::memcpy(h + 12, "fmt ", 4);
  // A 16-byte fmt chunk is the plain PCM block, which keeps the data chunk's size at offset 40.
  PutLittleEndian(h + 16, 16, 4);
  PutLittleEndian(h + 20, 1, 2);  // PCM
  const auto channelCount = static_cast<std::uint32_t>(outputChannels);
  const auto rate = static_cast<std::uint32_t>(outputSampleRate);
  PutLittleEndian(h + 22, channelCount, 2);
  PutLittleEndian(h + 24, rate, 4);
  // With neither flag set, offsets 28 to 35 keep whatever the caller's array held.
  if (bits32 || bits16) {
    const std::uint32_t bytesPerSample = bits32 ? 4 : 2;
    // For 44100 Hz stereo at 16 bits: 44100 * 2 * 2 = 176400 bytes a second, block align 4.
    PutLittleEndian(h + 28, rate * channelCount * bytesPerSample, 4);
    PutLittleEndian(h + 32, channelCount * bytesPerSample, 2);
    PutLittleEndian(h + 34, bytesPerSample * 8, 2);
  }
  std::memcpy(h + 36, "data", 4);
  PutLittleEndian(h + 40, dataBytes, 4);
}

}  // namespace sundrel
