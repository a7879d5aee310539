// The key table of "Config.ini": for every key of the settings record its section, name, type,
// default and load limits, and the field it fills. Loading, saving, the command line's
// "--set KEY=VALUE" and the listing of settings are all driven by this one table, so a key is
// read, written and limited the same way everywhere.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/jobs/settings.h"

namespace sundrel {

class CIniFile;

enum class SettingType {
  kInt,   // written "%d"; read as a decimal integer, junk after the number ignored
  kReal,  // written "%f"; read as text and converted to a double
  kText,  // written and read as it is
};

// One of the "Replace%d" rules.
struct ReplaceRuleField {
  std::size_t index;
};

// The record field a key fills; the member's type fixes the range the value is kept in.
using SettingField =
    std::variant<bool CSettings::*, std::int8_t CSettings::*, std::int16_t CSettings::*,
                 std::uint16_t CSettings::*, int CSettings::*, std::uint32_t CSettings::*,
                 std::uint64_t CSettings::*, double CSettings::*, std::string CSettings::*,
                 ReplaceRuleField>;

// Range a loaded value is brought into. For an unsigned field a negative text counts as
// above the maximum, as the platform reads every integer key unsigned.
struct SettingLimits {
  double min = 0;
  double max = 0;
  bool keepZero = false;  // exactly 0 stays 0 ("OvrDur": 0 means no overlap)
};

struct SettingKey {
  std::string section;  // "OUTPUT", "TASK", "MISC" or "MP3"
  std::string name;     // the INI key as written, e.g. "JoiSilLen"
  SettingType type = SettingType::kInt;
  SettingField field;
  std::optional<SettingLimits> limits;
  // The values a user may choose (the command line) where loading does not limit them: the
  // choices of an enumerated key ("Mode" 0-4). A file keeps such a value as it is.
  std::optional<SettingLimits> choices;
  // The default as the INI would hold it. "CutDesDir" and "JoiDesDir" show "" here: their
  // default is the default output folder, known only at run time.
  std::string defaultText;
};

// Every key, in the order "Config.ini" is read and written.
const std::vector<SettingKey>& SettingKeys();

// The key called `name` (compared without regard to case, as the INI does), or null.
const SettingKey* FindSettingKey(std::string_view name);

// The field's value as the INI holds it: "%d", "%f" (six decimals, always a '.'), or the text.
std::string GetSettingText(const CSettings& settings, const SettingKey& key);

// Loads one key the way "Config.ini" is read: `text` is the value found in the file, or
// nothing when the key is missing, in which case the field takes its value from `defaults`.
// Integers read their leading number ("12abc" is 12, "abc" is 0, an empty value is missing);
// reals read their leading number (none reads 0); text is taken as it is. Integers and reals
// are then brought into the key's limits and the field type's range. Never fails.
void LoadSetting(CSettings& settings, const SettingKey& key, std::optional<std::string_view> text,
                 const CSettings& defaults);

// The values a user may give a number key: its limits, narrowed by its choices and its
// field's type (a flag takes 0 or 1); nothing for a text key.
std::optional<SettingLimits> AcceptedRange(const SettingKey& key);
// "from 2 to 10000" (with ", or 0" when 0 is kept as well).
std::string RangeText(const SettingLimits& range);

// Sets a key from a user-given text (the command line's --set): the whole text must be a
// number within AcceptedRange for integer and real keys (a file's values are brought into
// the limits instead; a user's are refused), and text values must not hold line breaks or
// NUL bytes. Returns an error message for an unknown key or an unusable value, leaving the
// record unchanged; nothing on success.
std::optional<std::string> SetSettingFromText(CSettings& settings, std::string_view name,
                                              std::string_view text);

// Reads every key from `ini` into `settings`, in table order; missing keys take `defaults`.
void ReadSettingsFromIni(const CIniFile& ini, CSettings& settings, const CSettings& defaults);

// Writes every key of `settings` into `ini`, in table order, but those named in `leaveOut`
// (their lines stay as they are).
void WriteSettingsToIni(const CSettings& settings, CIniFile& ini,
                        const std::vector<std::string>& leaveOut = {});

}  // namespace sundrel
