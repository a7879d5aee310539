/*
 * Backs the pattern editor without its window: a fixed table of token buttons, an OK that refuses
 * invalid characters with an error prompt and otherwise trims blanks beside backslashes, a preview
 * that expands the pattern for each list row, and the storing of replacement rules.
 * AcceptPatternText runs the check before the trim, so a refused text is never returned. The
 * preview runs each entry through ExpandPattern and then PieceOutputPath, for the sample piece 7
 * of 20.
 */
#include "app/jobs/pattern_editor.h"

#include <string_view>

#include "engine/tasks/piece_name.h"

namespace sundrel {

const std::array<PatternTokenButton, 15>& PatternTokenButtons() {
  // Built once, on the first call, and returned by reference. The child-folder button comes last
  // and inserts a lone backslash, the folder separator the built-in patterns use.
  static const std::array<PatternTokenButton, 15> buttons = {{
      {1047, kTokenArtist, kTokenArtist,
       "The track artist, e.g. Bryan Adams, Rod Stewart & Sting."},
      {1048, kTokenAlbumArtist, kTokenAlbumArtist, "The album artist, e.g. Bryan Adams."},
      {1049, kTokenAlbum, kTokenAlbum, "The album title, e.g. The Best of Me."},
      {1050, kTokenTrackNumberX, kTokenTrackNumberX, "The track number, e.g. 6."},
      {1051, kTokenTrackNumberXX, kTokenTrackNumberXX, "The two-digit track number, e.g. 06."},
      {1052, kTokenTrackTitle, kTokenTrackTitle, "The track title, e.g. All for Love."},
      {1053, kTokenYear, kTokenYear, "The year & date, e.g. 2001."},
      {1054, kTokenGenre, kTokenGenre, "The album genre, e.g. Rock."},
      {1055, kTokenTotalTracksX, kTokenTotalTracksX, "The total track count, e.g. 16."},
      {1056, kTokenTotalTracksXX, kTokenTotalTracksXX, "The two-digit total track count, e.g. 16."},
      {1057, kTokenSourceFilepath, kTokenSourceFilepath,
       "The source file path excluding the leading slash and filename, e.g. "
       "home/Username/Music/. Use it to preserve the original file folder structure."},
      {1058, kTokenSourceFilename, kTokenSourceFilename,
       "The filename of the source file which does not include the folder path, e.g. All for "
       "Love.mp3. Use it to preserve the original filename."},
      {1059, kSectionNumberToken, kSectionNumberToken,
       "The current cutting number which will be generated during the cutting process, e.g. 7. "
       "Do NOT use it as a folder name!"},
      {1060, kSectionCountToken, kSectionCountToken,
       "The total cutting count which will be generated during the cutting process, e.g. 20. "
       "Do NOT use it as a folder name!"},
      {1061, "Child Directory  \\", "\\", "Use it to create a child folder."},
  }};
  return buttons;
}

bool PatternHasInvalidCharacters(const std::string& text) {
  // A single backslash passes as a folder separator. Only a doubled one is refused, along with any
  // of the listed characters. Example: A\\B is refused, A\B is accepted.
  return text.find("\\\\") != std::string::npos ||
         text.find_first_of("/\"<>|*:?") != std::string::npos;
}

std::string TrimBlanksAroundSeparators(std::string text) {
  // Replacing " \" and "\ " until neither is left drops every run of blanks that touches a
  // backslash; done in one pass here.
  std::string trimmed;
  trimmed.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] != ' ') {
      trimmed += text[i++];
      continue;
    }
    const std::size_t runEnd = text.find_first_not_of(' ', i);
    const bool beforeSeparator = runEnd != std::string::npos && text[runEnd] == '\\';
    // Looks at the output rather than the input, so a run that follows a backslash is dropped even
    // when it ends the text.
    const bool afterSeparator = !trimmed.empty() && trimmed.back() == '\\';
    if (!beforeSeparator && !afterSeparator)
      trimmed.append(text, i, (runEnd == std::string::npos ? text.size() : runEnd) - i);
    i = runEnd == std::string::npos ? text.size() : runEnd;
  }
  return trimmed;
}

std::optional<std::string> AcceptPatternText(const std::string& text, IPromptsPort& prompts) {
  if (PatternHasInvalidCharacters(text)) {
    prompts.ShowMessage(kInvalidPatternMessage, MessageIcon::kError);
    return std::nullopt;
  }
  return TrimBlanksAroundSeparators(text);
}

CListEntry PreviewSampleEntry() {
  CListEntry entry;
  entry.name = "All for Love.mp3";
  entry.path = "/home/Username/Music/";
  entry.artist = "Bryan Adams, Rod Stewart & Sting";
  entry.albumArtist = "Bryan Adams";
  entry.album = "The Best of Me";
  entry.track = "6/16";
  entry.trackNumber = 6;
  entry.trackTotal = 16;
  entry.title = "All for Love";
  entry.date = "2001";
  entry.genre = "Rock";
  return entry;
}

std::vector<PatternPreviewRow> PatternPreviewRows(const std::string& pattern,
                                                  const std::vector<CListEntry>& rows,
                                                  const CSettings& settings) {
  const auto preview = [&](const CListEntry& entry) {
    return PatternPreviewRow{
        entry.FullPath(),
        PieceOutputPath(ExpandPattern(entry, pattern, settings), kPreviewSectionNumber,
                        kPreviewSectionCount, settings.numberDigits)};
  };
  std::vector<PatternPreviewRow> previewRows;
  // An empty list still yields exactly one row, from the sample entry, so the preview is never
  // blank.
  if (rows.empty()) {
    previewRows.push_back(preview(PreviewSampleEntry()));
    return previewRows;
  }
  previewRows.reserve(rows.size());
  for (const CListEntry& entry : rows)
    previewRows.push_back(preview(entry));
  return previewRows;
}

void StoreReplacementRules(const ReplaceRules& editedTexts, CSettings& settings) {
  // Index i of the edited texts replaces index i of settings.replaceRules, after passing through
  // CleanReplacementText.
  for (std::size_t i = 0; i < editedTexts.size(); ++i)
    settings.replaceRules[i] = CleanReplacementText(editedTexts[i]);
}

}  // namespace sundrel
