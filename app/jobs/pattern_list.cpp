/*
 * Keeps the output pattern list as a plain vector with a signed 16-bit selection index, where a
 * negative index means nothing is selected. The built-ins are made once and copied into the list
 * by ResetPatternList. The commands check the selection with HasSelection before touching the list
 * and move the selection themselves, so callers only pass the list and the index through.
 */
#include "app/jobs/pattern_list.h"

#include <utility>

#include "app/jobs/output_naming.h"

namespace sundrel {

namespace {

bool HasSelection(const std::vector<std::string>& patterns, std::int16_t cutPattern) {
  // Negative and past-the-end indexes both count as no selection. The sign test comes first, so a
  // negative index never reaches the cast to size_t.
  return cutPattern >= 0 && static_cast<std::size_t>(cutPattern) < patterns.size();
}

}  // namespace

const std::vector<std::string>& BuiltInPatterns() {
  static const std::vector<std::string> patterns = {
      "[Source Filename] Section [Section Number] of [Section Count]",
      "[Source Filepath][Source Filename] Section [Section Number] of [Section Count]",
      "[Track Number XX] Section [Section Number] of [Section Count]",
      "Track[Track Number XX] Section [Section Number] of [Section Count]",
      "[Track Title] Section [Section Number] of [Section Count]",
      "[Track Number XX] [Track Title] Section [Section Number] of [Section Count]",
      "[Artist] [Album] [Track Title] Section [Section Number] of [Section Count]",
      "[Artist] [Album] [Track Number XX] [Track Title] Section [Section Number] of "
      "[Section Count]",
      "[Artist] [Album] [Year] [Track Number XX] [Track Title] Section [Section Number] of "
      "[Section Count]",
      "[Artist]\\[Track Number XX] [Track Title] Section [Section Number] of [Section Count]",
      "[Artist] [Album]\\[Track Title] Section [Section Number] of [Section Count]",
      "[Artist]\\[Album]\\[Track Title] Section [Section Number] of [Section Count]",
      "[Artist] [Album]\\[Track Number XX] [Track Title] Section [Section Number] of "
      "[Section Count]",
      "[Artist]\\[Album]\\[Track Number XX] [Track Title] Section [Section Number] of "
      "[Section Count]",
      "[Artist] [Album] [Year]\\[Track Number XX] [Track Title] Section [Section Number] of "
      "[Section Count]",
      "[Artist] [Track Title] Section [Section Number] of [Section Count]",
      "[Artist]\\[Track Title] Section [Section Number] of [Section Count]",
  };
  return patterns;
}

void ResetPatternList(std::vector<std::string>& patterns, std::int16_t& cutPattern) {
  patterns = BuiltInPatterns();
  cutPattern = 0;
}

std::optional<std::string> SelectedPattern(const std::vector<std::string>& patterns,
                                           std::int16_t cutPattern) {
  // Only a negative selection falls back to kDefaultPattern. An index at or past the end yields
  // nothing instead.
  if (cutPattern < 0)
    return std::string(kDefaultPattern);
  if (!HasSelection(patterns, cutPattern))
    return std::nullopt;
  return patterns[static_cast<std::size_t>(cutPattern)];
}

bool AddPattern(std::vector<std::string>& patterns, std::int16_t& cutPattern, std::string text) {
  // The cap keeps the new index at most 32766, within int16, before the cast below.
  if (patterns.size() >= kMaxPatternCount)
    return false;
  patterns.push_back(std::move(text));
  cutPattern = static_cast<std::int16_t>(patterns.size() - 1);
  return true;
}

bool EditSelectedPattern(std::vector<std::string>& patterns, std::int16_t cutPattern,
                         std::string text) {
  if (!HasSelection(patterns, cutPattern))
    return false;
  patterns[static_cast<std::size_t>(cutPattern)] = std::move(text);
  return true;
}

bool DeleteSelectedPattern(std::vector<std::string>& patterns, std::int16_t& cutPattern) {
  if (!HasSelection(patterns, cutPattern))
    return false;
  patterns.erase(patterns.begin() + cutPattern);
  // The selection moves to the first pattern, not to a neighbour of the deleted one. An emptied
  // list gets -1, which SelectedPattern answers with kDefaultPattern.
  cutPattern = patterns.empty() ? std::int16_t{-1} : std::int16_t{0};
  return true;
}

}  // namespace sundrel
