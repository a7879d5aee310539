// Audio files the command-line tests work on, generated once per build tree.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/fixtures.h"

namespace sundrel::test {

// 20 s of a tone, 44100 Hz stereo, lame CBR 128 kbps.
inline std::filesystem::path TwentySecondTone() {
  const std::filesystem::path wav =
      MakeWav("cli_tone_20s.wav", 44100, 2, {"synth", "20", "sine", "440", "sine", "550"});
  return MakeEncoded("cli_tone_20s.mp3", wav, "lame", {"-b", "128"});
}

// 6 s of a tone at 320 kbps: long and large enough not to count as a short file.
inline std::filesystem::path SixSecondTone() {
  const std::filesystem::path wav =
      MakeWav("cli_tone_6s.wav", 44100, 2, {"synth", "6", "sine", "330"});
  return MakeEncoded("cli_tone_6s_320.mp3", wav, "lame", {"-b", "320"});
}

// SixSecondTone's audio with the given lame tag options, e.g. {"--ta", "Alpha"}.
inline std::filesystem::path TaggedTone(const std::string& name,
                                        const std::vector<std::string>& tagArgs) {
  const std::filesystem::path wav =
      MakeWav("cli_tone_6s.wav", 44100, 2, {"synth", "6", "sine", "330"});
  std::vector<std::string> args = {"-b", "320"};
  args.insert(args.end(), tagArgs.begin(), tagArgs.end());
  return MakeEncoded(name, wav, "lame", args);
}

}  // namespace sundrel::test
