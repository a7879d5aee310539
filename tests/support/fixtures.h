// Test data: the bundled corpus of real files, and audio fixtures generated on demand
// with the Debian encoders (sox, lame, twolame) using fixed settings.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sundrel::test {

// Root of the repository.
std::filesystem::path SourceDir();
// tests/corpus: real MPEG files and cue sheets from public test suites (read-only).
std::filesystem::path CorpusDir();
// Folder where generated fixtures are cached for the whole build tree.
std::filesystem::path FixtureDir();

// Runs a program found on PATH with the given argument vector (no shell); its stdout is
// captured into *output when given, stderr is discarded. Returns the exit status, or -1
// when the program could not be started or was killed.
int RunProgram(const std::vector<std::string>& argv, std::string* output = nullptr);

// A WAV made by `sox -n -r <rate> -c <channels> -b 16 <file> <effects...>`, for example
// effects {"synth", "10", "sine", "440"}. Cached by name in FixtureDir().
std::filesystem::path MakeWav(const std::string& name, int rate, int channels,
                              const std::vector<std::string>& effects);

// The WAVs `layers` (of one rate and channel count) mixed at their own levels, as
// `sox -m -v 1 <layer> -v 1 <layer> ...`. Cached by name in FixtureDir().
std::filesystem::path MakeMixedWav(const std::string& name,
                                   const std::vector<std::filesystem::path>& layers);

// An encoded file: `program <args...> <wav> <out>` where program is "lame" or "twolame".
// Cached by name in FixtureDir(); generation failures abort the calling test.
std::filesystem::path MakeEncoded(const std::string& name, const std::filesystem::path& wav,
                                  const std::string& program, const std::vector<std::string>& args);

// Ready-made fixtures of a few seconds of a tone, each generated once per build tree.
enum class Fixture {
  kMpeg1L3Cbr128Stereo,  // lame -b 128, 44100 Hz stereo, Info + LAME tag
  kMpeg1L3VbrStereo,     // lame -V 4, 44100 Hz stereo, Xing + LAME tag
  kMpeg2L3Cbr64Mono,     // lame -b 64, 22050 Hz mono (MPEG-2)
  kMpeg2L3VbrStereo,     // lame -V 6, 24000 Hz stereo (MPEG-2), Xing
  kMpeg25L3Cbr32Mono,    // lame -b 32, 11025 Hz mono (MPEG-2.5)
  kMpeg1L3Cbr128NoTag,   // lame -t -b 128: no Xing/Info frame
  kMpeg1L3CrcStereo,     // lame -p -b 160: CRC-protected frames
  kMpeg1L2Stereo,        // twolame -b 192, 44100 Hz stereo
  kMpeg1L2Mono,          // twolame -b 96 --mode mono, 48000 Hz mono
};
std::filesystem::path GetFixture(Fixture fixture);
std::vector<Fixture> AllFixtures();
std::string FixtureName(Fixture fixture);

std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path);
void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes);

// The bytes of a RIFF/WAVE file: a "fmt " chunk with `formatTag` (1 PCM, 0x0050 MPEG, 0x0055
// MPEG Layer III; 44100 Hz stereo), a "LIST" chunk, then a "data" chunk holding `data`.
std::vector<std::uint8_t> WaveFileBytes(std::uint16_t formatTag,
                                        const std::vector<std::uint8_t>& data);

// Takes read permission away from a file for the object's life. Where that does not stop
// reading (the tests run as root), `effective()` is false and the test skips that case.
class CUnreadableFile {
 public:
  explicit CUnreadableFile(std::filesystem::path file);
  ~CUnreadableFile();
  CUnreadableFile(const CUnreadableFile&) = delete;
  CUnreadableFile& operator=(const CUnreadableFile&) = delete;
  bool effective() const { return effective_; }

 private:
  std::filesystem::path file_;
  bool effective_ = false;
};

// A fresh, unique folder under the system's temporary folder, removed with its contents
// when the object goes away.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace sundrel::test
