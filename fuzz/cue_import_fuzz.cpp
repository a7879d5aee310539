// Arbitrary bytes as a cue sheet, through the path a dropped sheet takes: encoding detection,
// code page guess, the libcue parse, the checks and the track rows. The audio files are
// neither searched nor read: every named file "exists" and reads as one hour of CD audio.
// Every decoded text must be well-formed UTF-8, and the rows must be sane.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/jobs/cue_import.h"
#include "app/jobs/cue_text.h"
#include "app/jobs/utf_text.h"

// libcue 2.2 does not free the disc it was building when a sheet fails to parse: a leak of
// the library, a few kilobytes per broken sheet, which the leak checker is told to ignore.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libcue.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  if (size > kMaxCueSheetBytes)
    return 0;
  const std::string bytes(reinterpret_cast<const char*>(data), size);

  const CueText text = DecodeCueText(bytes);
  if (ValidUtf8(text.utf8) != text.utf8)
    std::abort();

  constexpr std::uint64_t kFileSamples = 44100ull * 2 * 3600;
  std::vector<CListEntry> rows;
  const std::string refusal = ImportCueSheetBytes(
      bytes, true, "/sheets",
      [](const std::filesystem::path& named) -> std::optional<std::filesystem::path> {
        return named;
      },
      [](const std::filesystem::path& file) {
        CListEntry entry;
        entry.name = file.filename().string();
        entry.path = file.parent_path().string() + "/";
        entry.sampleRate = 44100;
        entry.channels = 2;
        entry.totalSamples = kFileSamples;
        return entry;
      },
      rows);

  if (!refusal.empty() && !rows.empty())
    std::abort();
  if (rows.size() > static_cast<std::size_t>(kCueMaxTracks))
    std::abort();
  for (const CListEntry& row : rows) {
    if (!row.isCueTrack || row.trackNumber < 1 || row.trackNumber > row.trackTotal ||
        row.trackTotal > kCueMaxTracks)
      std::abort();
    if (row.totalSamples % 2 != 0 || row.trackStartSample % 2 != 0)  // whole stereo frames
      std::abort();
    if (!std::isfinite(row.duration) || row.duration < 0)
      std::abort();
    if (ValidUtf8(row.title) != row.title || ValidUtf8(row.artist) != row.artist)
      std::abort();
  }
  return 0;
}
