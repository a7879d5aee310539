// The M3U playlist a cut job appends its outputs to: plain paths, one a line, CR LF line
// ends, UTF-8, no header.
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

struct PlaylistAppendResult {
  bool written = false;     // the file was opened and every line written
  std::size_t skipped = 0;  // outputs left out because their path holds a line break
};

// Appends PlaylistText to `playlistPath`, creating the file when missing (also when no
// task finished) and never truncating it. The playlist with its new lines is written under
// a temporary name and renamed over the old one (keeping its permissions); only where that
// cannot be done are the lines appended in place.
PlaylistAppendResult AppendPlaylist(const std::vector<const CConversionTask*>& tasks,
                                    const std::string& playlistPath);

}  // namespace sundrel
