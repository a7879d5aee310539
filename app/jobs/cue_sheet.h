// A cue sheet turned into a plan of track rows: the parse through libcue, the checks that
// refuse a sheet, the disc and track texts with their fallbacks, and for every track that
// can be imported the audio file it lives in and its place there in CD frames (75 a second).
// No rows are made here (cue_import.h does that), and the disc is touched only through the
// finder that looks for each track's audio file, so sheets can be planned from bytes alone.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace sundrel {

// Refusals, shown with an error icon.
inline constexpr const char* kCueInvalidSheet = "Invalid Cue Sheet File";
inline constexpr const char* kCueNotAudio = "Invalid Cue Sheet: NOT An Audio Image!";
inline constexpr const char* kCueInvalidTrackCount = "Invalid Cue Sheet: Invalid Track Count!";

inline constexpr int kCueMaxTracks = 99;

struct CueTrackPlan {
  int number = 0;               // the track's place in the sheet, from 1
  std::filesystem::path file;   // the audio file found for it
  std::filesystem::path named;  // the file the sheet names, made absolute; may differ from `file`
  // Where the track starts: its INDEX 01, or INDEX 00 for a first track that has one.
  std::int64_t startFrames = 0;
  // 0: the track runs to the end of its file. A track followed by one with a pregap (INDEX 00
  // before INDEX 01) in the same file runs on to the next track's INDEX 01: the pregap is
  // the end of this track's audio.
  std::int64_t lengthFrames = 0;

  std::string title;
  std::string artist;  // the track's performer, else the disc's
  std::string albumArtist;
  std::string album;
  std::string genre;  // the disc's, else the first track genre met so far
  std::string date;   // the track's REM DATE, else the disc's
  std::string catalog;
  std::string albumWriter;
  std::string albumComposer;
  std::string albumArranger;
  std::string albumMessage;
  std::string writer;  // each of these four: the track's, else the disc's
  std::string composer;
  std::string arranger;
  std::string message;
  std::string discId;  // the disc's, else the first track disc id met so far
  std::string upc;
  std::string isrc;  // the track's ISRC, else its CD-TEXT UPC/ISRC
};

struct CueSheetPlan {
  std::string refusal;  // one of the kCue... texts when the sheet is refused, else empty
  int trackCount = 0;   // tracks in the sheet
  std::vector<CueTrackPlan> tracks;  // the tracks to import, in sheet order
  // The files named by audio tracks that `find` found nothing for (each once, in sheet
  // order): their tracks are skipped.
  std::vector<std::filesystem::path> missingFiles;
};

// Looks for the audio file of a track, given the path the sheet names (made absolute against
// the sheet's folder): returns the file to use, or nothing to skip the track.
using CueAudioFinder =
    std::function<std::optional<std::filesystem::path>(const std::filesystem::path& named)>;

// Plans the import of a sheet whose UTF-8 text is `text` and which lies in `folder`.
// Tracks that are not audio, have no start, or whose file `find` does not give are skipped.
// A last line without its line break counts as a whole line. The parser's own diagnostics
// are swallowed: a refusal says what failed.
// Thread-safe (the parser is shared, so sheets are parsed one at a time).
CueSheetPlan PlanCueSheet(const std::string& text, const std::filesystem::path& folder,
                          const CueAudioFinder& find);

// The finder on the disc: the named file when it exists and has an accepted extension;
// otherwise the first file, by name, of the same folder and the same name up to its last "."
// whose extension is accepted (a sheet naming "image.wav" finds "image.mp3"); and when the
// folder the sheet names has none, the same search for the bare file name in `sheetFolder`
// (sheets written elsewhere name folders that do not exist here). Only regular files count.
std::optional<std::filesystem::path> FindCueAudioFile(
    const std::filesystem::path& named, const std::filesystem::path& sheetFolder,
    const std::vector<std::string>& acceptedExtensions);

}  // namespace sundrel
