// The M3U playlist a cut job appends its outputs to: the "#EXTM3U" line that says what the
// file is, when the file is new or empty; then plain paths, one a line, CR LF line ends,
// UTF-8.
#pragma once

#include <string>
#include <vector>

namespace sundrel {

class CConversionTask;

// The lines for the tasks in job order: every path in writtenFiles of each task that
// finished (state 2). A path holding a line break cannot be one playlist line and is left
// out; *skipped (when given) counts such paths.
std::string PlaylistText(const std::vector<const CConversionTask*>& tasks,
                         std::size_t* skipped = nullptr);

// The first line of a playlist.
inline constexpr const char* kPlaylistHeader = "#EXTM3U\r\n";

struct PlaylistAppendResult {
  bool written = false;     // the file was opened and every line written
  std::size_t skipped = 0;  // outputs left out because their path holds a line break
  std::string error;        // why it was not written: the system's words
};

// Appends PlaylistText to `playlistPath`, creating the file when missing (also when no
// task finished) and never truncating it; a file that is new or empty begins with
// kPlaylistHeader. The playlist with its new lines is written under a temporary name and
// renamed over the old one (keeping its permissions); only where that cannot be done are the
// lines appended in place.
PlaylistAppendResult AppendPlaylist(const std::vector<const CConversionTask*>& tasks,
                                    const std::string& playlistPath);

}  // namespace sundrel
