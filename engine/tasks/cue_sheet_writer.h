// The cue sheet written beside a joined output: one track per source, each starting where
// that source begins inside the joined file. UTF-8 text with CR LF line ends, no BOM.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include <vector>

#include "engine/tasks/file_to_be_join.h"
#include "engine/tasks/output_claims.h"

namespace sundrel {

// CD frames (75 per second) as "MM:SS:FF", two digits at least in each field (minutes may
// have more: 450000 frames give "100:00:00").
std::string CuePosition(std::uint64_t frames);

// The track start of every source in CD frames: 0 for the first; each next one lies after
// the previous sources (lengthSamples / sampleRate / channels seconds each; 0 when the rate
// or channel count is 0) and `silenceSeconds` after each of them. Times are added up
// exactly and each start is rounded once to the nearest CD frame, so that no rounding
// builds up over many tracks.
std::vector<std::uint64_t> CueTrackStarts(const std::vector<CFileToBeJoin>& sources,
                                          double silenceSeconds);

// `outputPath` with its extension (from the last "." of the file name on) replaced by
// ".cue"; a name without an extension gets ".cue" appended.
std::string CueSheetPath(const std::string& outputPath);

// The whole text: TITLE (album) and PERFORMER (artist) lines when "ALBUM" and "ARTIST" of
// `outputTags` are not empty, the FILE line with the output's file name and "WAVE", then
// one TRACK block per source. Control characters in the texts become spaces and double
// quotes become single quotes, so that a tag cannot end a field or add a line.
std::string CueSheetText(const std::map<std::string, std::string>& outputTags,
                         const std::string& outputPath, const std::vector<CFileToBeJoin>& sources,
                         double silenceSeconds);

// Writes `text` to `path`, replacing an existing file. False when the file cannot be
// created or fully written. `claims`, when given, hears of the file before it gets its name
// (COutputClaims::NotePublishing).
bool WriteTextFile(const std::string& path, const std::string& text,
                   const COutputClaims* claims = nullptr);

}  // namespace sundrel
