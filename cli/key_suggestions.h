// "Did you mean": the "Config.ini" keys close to a mistyped one.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace sundrel::cli {

// Edit distance (insertions, deletions, substitutions, and swaps of neighbours), letter case
// ignored.
std::size_t EditDistance(std::string_view a, std::string_view b);

// The keys of the key table close to `name`, closest first, at most `limit`: those within an
// edit distance of a third of the name (at least 2), and those that hold the name or are held
// in it (at least three letters).
std::vector<std::string> CloseSettingKeys(std::string_view name, std::size_t limit = 5);

// The message for an unknown key: `unknown setting "Mod"; close keys: Mode, Db`, or a pointer
// to the listing when nothing is close.
std::string UnknownSettingMessage(std::string_view name);

}  // namespace sundrel::cli
