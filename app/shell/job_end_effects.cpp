/*
 * Turns the settings into one end-of-job sound request and appends every task's written files to
 * the job's playlist. A failed or partial append is reported through the prompts port when one is
 * given.
 */
#include "app/shell/job_end_effects.h"

#include <algorithm>

#include "engine/tasks/playlist_writer.h"

namespace sundrel {

namespace {

constexpr const char* kPlaylistErrorFormat = "Cannot write the playlist %s";
// A path with a line break would read as two playlist entries: such outputs are left out.
constexpr const char* kPlaylistSkippedFormat =
    "Outputs left out of the playlist %s (their paths hold a line break): ";

// Replaces only the first "%s" of the format with the argument; a format without one comes back
// unchanged.
std::string FormatText(const char* format, const std::string& argument) {
  std::string text(format);
  const std::size_t at = text.find("%s");
  if (at != std::string::npos)
    text.replace(at, 2, argument);
  return text;
}

}  // namespace

EndSounds EndSoundsFor(const CSettings& settings) {
  // "Beep" seconds are held to 0 ... kMaxBeepSeconds and doubled into 500 ms beeps: 3 seconds give
  // 6 beeps, and a damaged 1000 gives 120.
  return {2 * std::clamp<int>(settings.beepSeconds, 0, kMaxBeepSeconds), settings.playEndSound};
}

void RequestEndSounds(const CSettings& settings, IAfterDonePort& port) {
  const EndSounds sounds = EndSoundsFor(settings);
  if (sounds.beepCount > 0 || sounds.informationSound)
    port.PlayEndSounds(sounds.beepCount, sounds.informationSound);
}

bool AppendJobPlaylist(const std::vector<const CConversionTask*>& tasks,
                       const std::string& playlistPath, IPromptsPort* prompts) {
  const PlaylistAppendResult result = AppendPlaylist(tasks, playlistPath);
  // Without a prompts port the result goes back unreported.
  if (!prompts)
    return result.written;
  // A failed write is reported with the reason when there is one; the skipped count is shown only
  // when the playlist was written.
  if (!result.written)
    prompts->ShowMessage(FormatText(kPlaylistErrorFormat, playlistPath) +
                             (result.error.empty() ? "" : ": " + result.error),
                         "Error", MessageIcon::kError);
  else if (result.skipped != 0)
    prompts->ShowMessage(
        FormatText(kPlaylistSkippedFormat, playlistPath) + std::to_string(result.skipped),
        "Warning", MessageIcon::kWarning);
  return result.written;
}

}  // namespace sundrel
