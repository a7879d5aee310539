// Tags written into a finished output with TagLib: a cue track's texts, and a play length
// that did not fit into the copied TLEN frame. Only outputs are ever opened here, never a
// source: the job builders hand this to a task, which calls it with each output it wrote.
//
// Threads: any; one call per file at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace sundrel {

struct CListEntry;

// What a cue sheet says about one track.
struct CueTrackTags {
  std::string title;
  std::string performer;
  std::string albumArtist;
  std::string album;
  std::string genre;
  std::string date;
  int number = 0;
  int total = 0;
};

// The sheet's texts of a cue-track row.
CueTrackTags CueTrackTagsOf(const CListEntry& row);

struct OutputTagEdit {
  std::optional<CueTrackTags> cueTrack;  // texts to write, with the track as "n/N"
  std::uint64_t playMs = 0;
  bool playLengthStale = false;  // the ID3v2 tag's TLEN still holds the source's length
  bool writeID3v1 = false;       // the cue texts go into an ID3v1 tag as well
};

// Writes `edit` into the tags of the MPEG file `path`: the cue texts into its ID3v2 tag
// (made when it has none; its other frames, cover art included, stay) and, with
// `writeID3v1`, into its ID3v1 tag; TLEN set to `playMs` when stale. The ID3v2 tag keeps
// its version (2.3 or 2.4); the file's other tags stay as they are. Returns "" when done or
// when there was nothing to do, else the problem.
std::string WriteOutputTags(const std::string& path, const OutputTagEdit& edit);

}  // namespace sundrel
