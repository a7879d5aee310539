// The items of the settings panels' drop-down lists, in index order: the stored setting is the
// chosen item's index (except "Beep", which stores the seconds an item names). Texts are the
// program's own, spaces included, as the lists show them.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace sundrel {

// Joiner panel.
const std::vector<std::string>& JoinModeItems();   // "JoiMode"
const std::vector<std::string>& FrequencyItems();  // "Freq": automatic, then 8000 to 48000 Hz
const std::vector<std::string>& ChannelItems();    // "LameChannel"
const std::vector<std::string>& QualityItems();    // "Quality"
const std::vector<std::string>& PresetItems();     // "LameBits": 47 presets

// Task panel.
// "Concurrent": item 0 automatic (the smaller of `processorCount` and 4), items 1 to 16 the
// count, marked "( Not Recommended )" above 4 or above `processorCount`.
std::vector<std::string> ConcurrencyItems(int processorCount);
const std::vector<std::string>& PriorityItems();   // "Pri"
const std::vector<std::string>& AfterDoneItems();  // "Act"
const std::vector<std::string>& BeepItems();       // "Beep", with the seconds of kBeepSeconds
inline constexpr std::array<int, 13> kBeepSeconds = {0, 1, 2, 3, 4, 5, 10, 15, 20, 30, 40, 50, 60};
// The "Beep" item that shows `seconds`: item 0 for a value not in the list.
int BeepItemForSeconds(int seconds);
inline constexpr const char* kConcurrencyWarning =
    "WARNING: Running Too Many Concurrent Tasks Stresses (Even Damages) the Hardwares. It "
    "will Also FREEZE the Application and Chanllenge the System Stability. ";

// Misc panel.
const std::vector<std::string>& FileExistsItems();  // "FileExists"

// The unit boxes of the Cutter and Grouping panels ("SizeUnit", "GrpSizeUnit").
const std::vector<std::string>& SizeUnitItems();

}  // namespace sundrel
