/*
 * Decodes MPEG audio in-process with libmpg123 and collects complaints from the mpg123 and ffmpeg
 * command-line programs run through RunProgram. DecodeWithMpg123 makes a fresh handle per call
 * after a one-time library init, then gathers samples frame by frame until the stream ends or an
 * error stops it.
 */
#include "tests/support/mpg123_decode.h"

#include <mpg123.h>

#include <memory>
#include <mutex>
#include <sstream>
#include <string>

#include "tests/support/fixtures.h"

namespace sundrel::test {

DecodedAudio DecodeWithMpg123(const std::filesystem::path& file, bool gapless) {
  static std::once_flag initialised;
  // mpg123_init runs once per process, even when tests call this from several threads.
  std::call_once(initialised, [] { mpg123_init(); });
  DecodedAudio audio;
  int error = MPG123_OK;
  std::unique_ptr<mpg123_handle, decltype(&mpg123_delete)> handle(mpg123_new(nullptr, &error),
                                                                  &mpg123_delete);
  if (!handle)
    return audio;
  mpg123_param(handle.get(), MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_param(handle.get(), gapless ? MPG123_ADD_FLAGS : MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
  // Only signed 16-bit output at these rates, mono or stereo, is allowed, so every decoded buffer
  // can be read as int16 below.
  mpg123_format_none(handle.get());
  for (long rate : {8000L, 11025L, 12000L, 16000L, 22050L, 24000L, 32000L, 44100L, 48000L})
    mpg123_format(handle.get(), rate, MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  if (mpg123_open(handle.get(), file.c_str()) != MPG123_OK)
    return audio;
  int encoding = 0;
  unsigned char* data = nullptr;
  size_t bytes = 0;
  off_t frameNumber = 0;
  for (;;) {
    const int result = mpg123_decode_frame(handle.get(), &frameNumber, &data, &bytes);
    // A format change brings no samples; rate and channels are recorded and decoding goes on.
    if (result == MPG123_NEW_FORMAT) {
      mpg123_getformat(handle.get(), &audio.rate, &audio.channels, &encoding);
      continue;
    }
    if (result == MPG123_DONE) {
      audio.ok = true;
      break;
    }
    // Any other result stops the loop with ok still false, keeping the samples decoded so far.
    if (result != MPG123_OK)
      break;
    ++audio.frames;
    const auto* samples = reinterpret_cast<const std::int16_t*>(data);
    audio.samples.insert(audio.samples.end(), samples, samples + bytes / sizeof(std::int16_t));
  }
  mpg123_close(handle.get());
  return audio;
}

std::string DecoderComplaints(const std::filesystem::path& file) {
  // Both write their findings to stderr, which RunProgram leaves out: a shell joins it in.
  std::string mpg123;
  // The path goes in as $1 rather than into the command text, so the shell does not parse spaces
  // or quotes in it; -- keeps a path that starts with a dash from being read as an option.
  RunProgram({"sh", "-c", "mpg123 -t -- \"$1\" 2>&1", "sh", file.string()}, &mpg123);
  std::string complaints;
  std::istringstream lines(mpg123);
  for (std::string line; std::getline(lines, line);) {
    // Only lines holding these words count; exit statuses are ignored.
    if (line.find("error") != std::string::npos || line.find("warning") != std::string::npos ||
        line.find("Note:") != std::string::npos)
      complaints += "mpg123: " + line + "\n";
  }
  std::string ffmpeg;
  RunProgram({"sh", "-c", "ffmpeg -nostdin -v error -i \"$1\" -f null - 2>&1", "sh", file.string()},
             &ffmpeg);
  std::istringstream ffmpegLines(ffmpeg);
  for (std::string line; std::getline(ffmpegLines, line);)
    complaints += "ffmpeg: " + line + "\n";
  return complaints;
}

}  // namespace sundrel::test
