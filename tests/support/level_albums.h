// Albums for the automatic threshold: six tracks of 8 s parted by 3 s gaps, over a floor
// that is no digital silence, and continuous music. Levels in dBFS are RMS unless said
// otherwise; the amplitude cut's scale is the mean absolute level, about half the dBFS figure
// (its default -25 lies at about -50 dBFS).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace sundrel::test {

inline constexpr int kAlbumTracks = 6;

// The music of the tracks, silent in the gaps: 63 s.
inline std::vector<std::string> Tracks(std::vector<std::string> music) {
  music.insert(music.end(), {"pad", "0", "3", "repeat", "5", "trim", "0", "63"});
  return music;
}

inline std::filesystem::path EncodedAlbum(const std::string& name,
                                          const std::vector<std::vector<std::string>>& layers) {
  std::vector<std::filesystem::path> wavs;
  for (std::size_t i = 0; i < layers.size(); ++i)
    wavs.push_back(MakeWav(name + "_" + std::to_string(i) + ".wav", 44100, 2, layers[i]));
  const std::filesystem::path mixed =
      wavs.size() == 1 ? wavs.front() : MakeMixedWav(name + ".wav", wavs);
  return MakeEncoded(name + ".mp3", mixed, "lame", {"-b", "128"});
}

// Loud music (a chord peaking at -1 dBFS) over white noise whose mean absolute level is
// about -50 dBFS (-46 dBFS RMS): right at the default threshold.
inline std::filesystem::path NoiseFloorAlbum() {
  return EncodedAlbum(
      "album_noise_floor",
      {Tracks({"synth", "8", "sine", "220", "sine", "277", "synth", "8", "sine", "mix", "330",
               "sine", "415", "tremolo", "2.5", "70", "gain", "-n", "-1"}),
       {"synth", "63", "whitenoise", "vol", "-41dB"}});
}

// A live recording: music and crowd noise in the tracks, 50 Hz mains hum with its third
// harmonic at -40 dBFS throughout.
inline std::filesystem::path HumAlbum() {
  return EncodedAlbum(
      "album_hum",
      {Tracks({"synth", "8", "sine", "196", "sine", "247", "synth", "8", "sine", "mix", "294",
               "sine", "392", "tremolo", "1.5", "50", "gain", "-n", "-10"}),
       Tracks({"synth", "8", "pinknoise", "gain", "-n", "-28"}),
       {"synth", "63", "sine", "50", "synth", "63", "sine", "mix", "150", "gain", "-n", "-36.5"}});
}

// Quiet plucked music peaking at -35 dBFS over a -70 dBFS noise floor.
inline std::filesystem::path LowFloorAlbum() {
  return EncodedAlbum("album_low_floor", {Tracks({"synth", "0.5", "pluck", "220", "pluck", "330",
                                                  "repeat", "15", "gain", "-n", "-35"}),
                                          {"synth", "63", "whitenoise", "vol", "-65dB"}});
}

// 30 s of the loud album's music without a break.
inline std::filesystem::path ContinuousMusic() {
  return EncodedAlbum("continuous_music",
                      {{"synth", "30", "sine", "220", "sine", "277", "synth", "30", "sine", "mix",
                        "330", "sine", "415", "tremolo", "2.5", "70", "gain", "-n", "-1"}});
}

}  // namespace sundrel::test
