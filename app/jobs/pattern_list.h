// The output pattern list and its selection "CutPattern": the 17 built-in patterns, the
// pattern a cut job uses, and the list commands Add, Edit, Delete and Reset. The list lives in
// memory (loaded and saved by CSettingsStore); these run on the user-interface thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sundrel {

// "CutPattern" is a signed 16-bit index; the list never grows past what it can select.
inline constexpr std::size_t kMaxPatternCount = 32767;

// The built-in patterns, index 0 first (give these to CSettingsStore).
const std::vector<std::string>& BuiltInPatterns();

// Replaces the list with the built-ins and selects index 0.
void ResetPatternList(std::vector<std::string>& patterns, std::int16_t& cutPattern);

// The pattern a cut job uses: the selected one; kDefaultPattern when nothing is selected
// (negative "CutPattern"); nothing when "CutPattern" is at or past the end of the list (the
// job then fails with an invalid-argument error).
std::optional<std::string> SelectedPattern(const std::vector<std::string>& patterns,
                                           std::int16_t cutPattern);

// "Add": appends `text` (the editor's accepted text) and selects it. False, changing nothing,
// when the list already holds kMaxPatternCount patterns.
bool AddPattern(std::vector<std::string>& patterns, std::int16_t& cutPattern, std::string text);

// "Edit": replaces the selected pattern with `text`; the selection stays. False, changing
// nothing, without a selection within the list.
bool EditSelectedPattern(std::vector<std::string>& patterns, std::int16_t cutPattern,
                         std::string text);

// "Delete": removes the selected pattern; the selection becomes 0, or -1 when the list is now
// empty. False, changing nothing, without a selection within the list.
bool DeleteSelectedPattern(std::vector<std::string>& patterns, std::int16_t& cutPattern);

}  // namespace sundrel
