// What the pattern editor and the advanced output options do, without their windows: the
// token buttons with their tooltips, the check and blank-trimming on OK, the live preview
// rows, and storing the edited replacement rules. User-interface thread.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/output_naming.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

namespace sundrel {

// One button of the editor that inserts a token.
struct PatternTokenButton {
  int control;          // the button's control number
  const char* label;    // the button's text
  const char* token;    // the text it inserts
  const char* tooltip;  // its help text
};

// The 15 buttons: the 14 tokens, then "Child Directory  \".
const std::array<PatternTokenButton, 15>& PatternTokenButtons();

// Refusal of the editor's OK, shown with an error icon; the editor stays open.
inline constexpr const char* kInvalidPatternMessage =
    "Invalid Character(s) Found! Characters \\\\ / \" < > | * : ? are Invalid for Filename!";

// True when the editor refuses `text`: two backslashes in a row, or any of / " < > | * : ?.
bool PatternHasInvalidCharacters(const std::string& text);

// " \" and "\ " replaced by "\" until neither is left: no blank next to a folder separator.
std::string TrimBlanksAroundSeparators(std::string text);

// The editor's OK: the text to store, or nothing after showing kInvalidPatternMessage.
std::optional<std::string> AcceptPatternText(const std::string& text, IPromptsPort& prompts);

// The sample piece the preview shows: 7 of 20.
inline constexpr int kPreviewSectionNumber = 7;
inline constexpr int kPreviewSectionCount = 20;

struct PatternPreviewRow {
  std::string source;       // "Source" column: the source's full path
  std::string destination;  // "Destination" column: the output path of piece 7 of 20
};

// The preview of `pattern`: one row per list row, or one sample row when the list is empty
// (a sample file "/home/Username/Music/All for Love.mp3" with fixed tag values).
std::vector<PatternPreviewRow> PatternPreviewRows(const std::string& pattern,
                                                  const std::vector<CListEntry>& rows,
                                                  const CSettings& settings);

// The entry the empty-list preview expands.
CListEntry PreviewSampleEntry();

// The advanced options' OK: every rule becomes CleanReplacementText of its edited text.
void StoreReplacementRules(const ReplaceRules& editedTexts, CSettings& settings);

}  // namespace sundrel
