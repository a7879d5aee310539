#include "cli/pattern_help.h"

#include <algorithm>
#include <array>

#include "app/jobs/output_naming.h"
#include "engine/tasks/piece_name.h"

namespace sundrel::cli {

namespace {

struct Placeholder {
  const char* token;
  const char* meaning;
};

constexpr std::array kPlaceholders = {
    Placeholder{kTokenSourceFilename, "the source's file name without its extension"},
    Placeholder{kTokenSourceFilepath, "the source's folder (without the leading /)"},
    Placeholder{kTokenArtist, "the artist tag (a cue track: its performer)"},
    Placeholder{kTokenAlbumArtist, "the album artist tag"},
    Placeholder{kTokenAlbum, "the album tag"},
    Placeholder{kTokenGenre, "the genre tag"},
    Placeholder{kTokenYear, "the year of the date tag"},
    Placeholder{kTokenTrackTitle, "the title tag (a cue track: its title)"},
    Placeholder{kTokenTrackNumberX, "the track number"},
    Placeholder{kTokenTrackNumberXX, "the track number, two digits"},
    Placeholder{kTokenTotalTracksX, "the number of tracks"},
    Placeholder{kTokenTotalTracksXX, "the number of tracks, two digits"},
    Placeholder{kSectionNumberToken, "the piece's number, DigWidth digits"},
    Placeholder{kSectionCountToken, "the number of pieces, DigWidth digits"},
};

}  // namespace

std::string PatternPlaceholdersHelp() {
  std::string out =
      "Placeholders of --pattern (letter case matters); \\ starts a subfolder, and the "
      "extension is added:\n";
  for (const Placeholder& p : kPlaceholders) {
    std::string left = std::string("  ") + p.token;
    left.resize(std::max<std::size_t>(left.size() + 2, 24), ' ');
    out += left + p.meaning + "\n";
  }
  out += std::string("Without a pattern: \"") + kDefaultPattern + "\"\n";
  return out;
}

std::vector<std::string> UnknownPlaceholders(const std::string& pattern) {
  std::vector<std::string> unknown;
  std::size_t at = 0;
  while ((at = pattern.find('[', at)) != std::string::npos) {
    const std::size_t end = pattern.find(']', at);
    if (end == std::string::npos)
      break;
    const std::string token = pattern.substr(at, end - at + 1);
    bool known = false;
    for (const Placeholder& p : kPlaceholders)
      known = known || token == p.token;
    if (!known)
      unknown.push_back(token);
    at = end + 1;
  }
  return unknown;
}

}  // namespace sundrel::cli
