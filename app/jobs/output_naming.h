// Output naming: a pattern of bracketed tokens expanded, for one file-list row, into the full
// path of a cut output. Tag values are cleaned of the characters that cannot stand in a file
// name by the replacement rules ("Replace0" to "Replace18"), and empty fields are stood in for
// by the empty-field rules.
//
// The pattern's own "\" is the child-folder token and becomes "/" in the path (a "/" in the
// pattern, which the editor refuses but a pattern file may hold, separates folders too).
// Everything a row or the rules put into a pattern is text, never structure: a "/" or a
// control character coming from a tag, a file name or a rule text becomes "_". A path
// component that comes out empty, "." or ".." becomes "_", so a result never climbs out of
// the output folder and never lands a level higher than its pattern says. A component longer
// than 255 bytes is cut on UTF-8 character boundaries, in the values put in before the
// pattern's own text, keeping the ".mp3" of the file name and the section tokens whole (see
// SafeComponent in path_components.h).
//
// Pure functions of their arguments; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/jobs/list_entry.h"
#include "app/jobs/path_components.h"
#include "app/jobs/settings.h"
#include "engine/tasks/piece_name.h"

namespace sundrel {

// ---- tokens (case-sensitive, brackets included) ----
inline constexpr const char* kTokenArtist = "[Artist]";
inline constexpr const char* kTokenAlbumArtist = "[Album Artist]";
inline constexpr const char* kTokenAlbum = "[Album]";
inline constexpr const char* kTokenTrackNumberX = "[Track Number X]";
inline constexpr const char* kTokenTrackNumberXX = "[Track Number XX]";
inline constexpr const char* kTokenTrackTitle = "[Track Title]";
inline constexpr const char* kTokenYear = "[Year]";
inline constexpr const char* kTokenGenre = "[Genre]";
inline constexpr const char* kTokenTotalTracksX = "[Total Tracks X]";
inline constexpr const char* kTokenTotalTracksXX = "[Total Tracks XX]";
inline constexpr const char* kTokenSourceFilepath = "[Source Filepath]";
inline constexpr const char* kTokenSourceFilename = "[Source Filename]";
// "[Section Number]" and "[Section Count]": kSectionNumberToken and kSectionCountToken
// (engine/tasks/piece_name.h); they stay in ExpandPattern's result.
inline constexpr char kChildFolderToken = '\\';

// The pattern used when the pattern is empty or no pattern is selected.
inline constexpr const char* kDefaultPattern =
    "[Source Filename] Section [Section Number] of [Section Count]";

// Extension of every cut output, whatever the source's type.
inline constexpr const char* kCutOutputExtension = "mp3";

// ---- replacement rules: indexes into CSettings::replaceRules ----
enum ReplaceRule : std::size_t {
  kRuleBackslash = 0,  // replaces "\" in tag values
  kRuleSlash = 1,      // "/"
  kRuleQuote = 2,      // the double quote
  kRuleGreater = 3,    // ">"
  kRuleLess = 4,       // "<"
  kRuleBar = 5,        // "|"
  kRuleStar = 6,       // "*"
  kRuleQuestion = 7,   // "?"
  kRuleColon = 8,      // ":"
  kRuleEmptyArtist = 9,
  kRuleEmptyAlbumArtist = 10,
  kRuleEmptyAlbum = 11,
  kRuleEmptyGenre = 12,
  kRuleEmptyYear = 13,
  kRuleEmptyTrackTitle = 14,
  kRuleTrackNumberX = 15,   // track number 0, "X" form
  kRuleTrackNumberXX = 16,  // track number 0, "XX" form
  kRuleTotalTracksX = 17,   // total tracks 0, "X" form
  kRuleTotalTracksXX = 18,  // total tracks 0, "XX" form
};

// The characters rules 0 to 8 replace, in rule order.
inline constexpr std::string_view kInvalidNameCharacters = "\\/\"><|*?:";

using ReplaceRules = decltype(CSettings::replaceRules);

// Every default rule text ("_" for the nine characters, "Artist", ..., "00").
ReplaceRules DefaultReplaceRules();

// Rules 0 to 8 applied to `text` (every occurrence of each character, in rule order), then
// white space trimmed at both ends. Whatever still is a "/" or a control character after
// that (a rule text may hold one) becomes "_".
std::string CleanFieldValue(std::string_view text, const ReplaceRules& rules);

// For texts that become rules themselves: each of the nine characters and every control
// character becomes "_", then white space is trimmed at both ends.
std::string CleanReplacementText(std::string_view text);

// `n` in decimal, zero-padded to `digWidth` digits (kept within 1 to 10).
std::string FormatSectionValue(std::int64_t n, int digWidth);

// The output path of `row` under `pattern` (the default pattern when empty): tokens replaced
// in this order, each step seeing the text earlier steps produced: "[Source Filename]",
// "[Source Filepath]", "[Artist]", "[Album Artist]", "[Album]", "[Genre]", "[Year]",
// "[Track Title]", "[Track Number X]", "[Track Number XX]", "[Total Tracks X]",
// "[Total Tracks XX]"; then ".mp3" appended and "CutDesDir" put in front ("/" added when
// it lacks one). "[Source Filepath]" is the row's folder without its leading "/". The
// section tokens stay; fill them in with PieceOutputPath (engine/tasks/piece_name.h).
std::string ExpandPattern(const CListEntry& row, const std::string& pattern,
                          const CSettings& settings);
// ExpandPattern with `folder` in place of "CutDesDir": "Same as Source" puts the outputs in
// the row's own folder, under the same names.
std::string ExpandPatternIn(const CListEntry& row, const std::string& pattern,
                            const CSettings& settings, const std::string& folder);

// True when `path` lies strictly inside `folder` (taken as ending in "/"): it begins with the
// folder, and what follows is one or more components, none of them empty, "." or "..",
// longer than kMaxNameBytes or holding a NUL. Every ExpandPattern result passes this check
// against the "CutDesDir" it was made with, before and after the section tokens are filled.
bool OutputPathStaysInside(std::string_view path, std::string_view folder);

}  // namespace sundrel
