/*
 * Suggests setting keys close to a mistyped name, ignoring letter case. EditDistance computes the
 * optimal string alignment distance. CloseSettingKeys scores every key from SettingKeys() with it,
 * keeps the near or containing ones, orders them by distance and then table order, and truncates
 * to the limit. UnknownSettingMessage turns the result into one line, falling back to a pointer to
 * the listing.
 */
#include "cli/key_suggestions.h"

#include <algorithm>
#include <cctype>

#include "app/jobs/settings_keys.h"

namespace sundrel::cli {

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

}  // namespace

std::size_t EditDistance(std::string_view aText, std::string_view bText) {
  const std::string a = Lower(aText);
  const std::string b = Lower(bText);
  // Optimal string alignment distance over three rows.
  std::vector<std::size_t> before(b.size() + 1), previous(b.size() + 1), current(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j)
    previous[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    current[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      current[j] = std::min({previous[j] + 1, current[j - 1] + 1, previous[j - 1] + cost});
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        current[j] = std::min(current[j], before[j - 2] + 1);
    }
    before = previous;
    previous = current;
  }
  return previous[b.size()];
}

std::vector<std::string> CloseSettingKeys(std::string_view name, std::size_t limit) {
  const std::string wanted = Lower(name);
  // "Mod" (3 letters) allows 2 edits; a 12-letter name allows 4.
  const std::size_t allowed = std::max<std::size_t>(2, wanted.size() / 3);
  struct Candidate {
    std::size_t distance;
    std::size_t order;
    std::string key;
  };
  std::vector<Candidate> found;
  std::size_t order = 0;
  for (const SettingKey& key : SettingKeys()) {
    const std::string lower = Lower(key.name);
    const std::size_t distance = EditDistance(wanted, lower);
    // Names under three letters never match by containment, since a single letter would occur in
    // most keys.
    const bool contains = wanted.size() >= 3 && (lower.find(wanted) != std::string::npos ||
                                                 wanted.find(lower) != std::string::npos);
    if (distance <= allowed || contains)
      found.push_back({contains ? std::min(distance, allowed) : distance, order, key.name});
    ++order;
  }
  // Table order breaks ties, so equally close keys keep their order from SettingKeys().
  std::stable_sort(found.begin(), found.end(), [](const Candidate& x, const Candidate& y) {
    return x.distance != y.distance ? x.distance < y.distance : x.order < y.order;
  });
  std::vector<std::string> keys;
  for (const Candidate& candidate : found) {
    // A limit of 0 breaks at once, giving no keys and thus the listing pointer in
    // UnknownSettingMessage.
    if (keys.size() == limit)
      break;
    keys.push_back(candidate.key);
  }
  return keys;
}

std::string UnknownSettingMessage(std::string_view name) {
  std::string message = "unknown setting \"" + std::string(name) + "\"";
  const std::vector<std::string> close = CloseSettingKeys(name);
  if (close.empty())
    return message + " (sundrel-cli settings --list shows every key)";
  message += "; close keys: ";
  for (std::size_t i = 0; i < close.size(); ++i)
    message += (i == 0 ? "" : ", ") + close[i];
  return message;
}

}  // namespace sundrel::cli
