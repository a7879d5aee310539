/*
 * Holds the one table of settings keys and converts between CSettings fields and INI or
 * command-line text. Each SettingKey carries a SettingField variant naming the member it fills.
 * std::visit over that variant picks the per-type code for formatting, loading, storing and
 * computing the accepted range. Loading from a file is lenient: it takes the leading number and
 * clamps it into the limits and the member type's range. SetSettingFromText is strict and refuses
 * what loading would clamp. The table is built once, on first use, and each key's defaultText is
 * the formatted value of a default-constructed record.
 */
#include "app/jobs/settings_keys.h"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

#include "app/jobs/ini_file.h"

namespace sundrel {

namespace {

// Reals are read as text of at most 1024 characters, terminator included.
constexpr std::size_t kMaxRealText = 1023;

// The kind follows from the variant alternative: double members are reals, strings and replace
// rules are text, and bool and every integer width are integers.
SettingType TypeOf(const SettingField& field) {
  if (std::holds_alternative<double CSettings::*>(field))
    return SettingType::kReal;
  if (std::holds_alternative<std::string CSettings::*>(field) ||
      std::holds_alternative<ReplaceRuleField>(field)) {
    return SettingType::kText;
  }
  return SettingType::kInt;
}

SettingKey Key(const char* section, std::string name, SettingField field,
               std::optional<SettingLimits> limits = std::nullopt) {
  SettingKey key;
  key.section = section;
  key.name = std::move(name);
  key.type = TypeOf(field);
  key.field = field;
  key.limits = limits;
  return key;
}

// Choices narrow only what a user may set; loading ignores them, so a file's "Mode" of 7 is kept
// as it is.
SettingKey Choice(SettingKey key, double first, double last) {
  key.choices = SettingLimits{first, last};
  return key;
}

// The order built here is the order ReadSettingsFromIni and WriteSettingsToIni visit. The replace
// rules come after "JoiDecCAV", and the four text paths come last.
std::vector<SettingKey> BuildTable() {
  using S = CSettings;
  constexpr const char* kOut = "OUTPUT";
  constexpr const char* kTask = "TASK";
  constexpr const char* kMisc = "MISC";
  constexpr const char* kMp3 = "MP3";
  std::vector<SettingKey> keys = {
      Choice(Key(kOut, "CutSameAsSrc", &S::cutBesideSource), 0, 1),
      Key(kOut, "CutPattern", &S::cutPattern),
      Choice(Key(kOut, "DigWidth", &S::numberDigits), 1, 10),
      Choice(Key(kOut, "Mode", &S::cutMode), 0, 4),
      Key(kOut, "Length", &S::pieceLengthMs),
      Key(kOut, "GrpLength", &S::groupLengthSeconds),
      Key(kOut, "Start", &S::sectionStartMs),
      Key(kOut, "End", &S::sectionEndMs),
      Key(kOut, "Count", &S::pieceCount, SettingLimits{2, 10000}),
      Key(kOut, "GrpCount", &S::groupFileCount, SettingLimits{2, 1000}),
      Key(kOut, "DelSil", &S::deleteSilence),
      Key(kOut, "Stop", &S::stopIfNoCutPoint),
      Key(kOut, "Size", &S::pieceSizeMb, SettingLimits{0.001, 4096.0}),
      Key(kOut, "SizeUnit", &S::pieceSizeUnit),
      Key(kOut, "GrpSize", &S::groupSizeMb, SettingLimits{1.0, 4096.0}),
      Key(kOut, "GrpSizeUnit", &S::groupSizeUnit),
      Key(kOut, "ClmMode", &S::groupingMode),
      Key(kOut, "Db", &S::thresholdDb, SettingLimits{-100.0, 0.0}),
      Key(kOut, "DbAuto", &S::autoThreshold),
      Key(kOut, "Dur", &S::silenceSeconds, SettingLimits{0.1, 300.0}),
      Key(kOut, "MinDur", &S::minPieceSeconds, SettingLimits{0.0, 300.0}),
      Key(kOut, "OvrDur", &S::overlapSeconds, SettingLimits{1.0, 300.0, true}),
      Key(kOut, "JoiAskMe", &S::joinUseDefaultName),
      Choice(Key(kOut, "JoiMode", &S::joinMode), 0, 2),
      Key(kOut, "JoiSilLen", &S::joinSilenceSeconds, SettingLimits{0, 3599}),
      Key(kOut, "JoiDecFreq", &S::joinMatchRate),
      Key(kOut, "JoiDecChan", &S::joinMatchChannels),
      Key(kOut, "JoiDecVer", &S::joinMatchVersion),
      Key(kOut, "JoiDecLayer", &S::joinMatchLayer),
      Key(kOut, "JoiDecCAV", &S::joinMatchBitrateMode),
  };
  for (std::size_t i = 0; i < kReplaceRuleCount; ++i) {
    // Each rule key names its index in replaceRules instead of a member pointer.
    keys.push_back(Key(kOut, "Replace" + std::to_string(i), ReplaceRuleField{i}));
  }
  const SettingKey rest[] = {
      Key(kOut, "Filter", &S::fileTypes),
      Key(kOut, "CueSheet", &S::writeCueSheet),
      Key(kOut, "CutM3U", &S::writeCutPlaylist),
      Key(kTask, "Concurrent", &S::concurrency),
      Key(kTask, "Pri", &S::threadPriority),
      Key(kTask, "Disp", &S::keepDisplayOn),
      Key(kTask, "Power", &S::keepSystemAwake),
      Key(kTask, "Act", &S::afterDoneAction),
      Key(kTask, "Beep", &S::beepSeconds),
      Key(kTask, "Play", &S::playEndSound),
      Key(kTask, "Countdown", &S::countdownBeforeAction),
      Key(kTask, "DisPara", &S::oneQuickJoinAtATime),
      Key(kMisc, "AccLen", &S::measureExactLength),
      Choice(Key(kMisc, "FileExists", &S::whenOutputExists), 0, 2),
      Key(kMisc, "UpdateVBRHeader", &S::alwaysWriteVBRHeader),
      Key(kMisc, "AutoSizeCol", &S::autoFitColumns),
      Key(kMisc, "ID3v1", &S::copyId3v1),
      Key(kMisc, "ID3v2", &S::copyId3v2),
      Key(kMisc, "APE", &S::copyApe),
      Key(kMisc, "Lyrics3", &S::copyLyrics3),
      Key(kMisc, "HidWnd", &S::hideWindowDuringJob),
      Key(kMisc, "OutputDevice", &S::previewDevice),
      Key(kMisc, "Volume", &S::previewVolume),
      Key(kMp3, "LameBits", &S::encoderPreset),
      Key(kMp3, "LameChannel", &S::encoderChannelMode),
      Key(kMp3, "Freq", &S::encoderSampleRate),
      Key(kMp3, "Quality", &S::encoderQuality),
      Key(kMp3, "Gapless", &S::gapless),
      Key(kOut, "CutDesDir", &S::cutOutputFolder),
      Key(kOut, "JoiDesDir", &S::joinOutputFolder),
      Key(kOut, "JoiDefName", &S::joinDefaultName),
      Key(kOut, "LastDir", &S::lastFolder),
  };
  keys.insert(keys.end(), std::begin(rest), std::end(rest));

  // defaultText is formatted from a default-constructed record, so it follows CSettings'
  // initialisers; for example, "Size" gets "1.000000".
  const CSettings defaults;
  for (SettingKey& key : keys)
    key.defaultText = GetSettingText(defaults, key);
  return keys;
}

// A key without an accepted range takes any value. With keepZero, 0 passes even below min:
// "OvrDur" takes 0 or 1-300 but refuses 0.5.
bool InRange(const SettingKey& key, double value) {
  const std::optional<SettingLimits> range = AcceptedRange(key);
  return !range || (value >= range->min && value <= range->max) || (range->keepZero && value == 0);
}

// Used only after InRange has failed, which happens only when a range exists, so dereferencing
// AcceptedRange rests on that order.
std::string OutOfRange(const SettingKey& key, std::string_view text) {
  return "\"" + key.name + "\" takes a value " + RangeText(*AcceptedRange(key)) + ", not \"" +
         std::string(text) + "\"";
}

// The platform's integer reading: optional blanks and sign, then decimal digits up to the
// first other character. Saturates instead of wrapping. `digits` tells whether any was seen.
std::int64_t ParseLeadingInt(std::string_view text, bool& digits, std::size_t& used) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  }
  // kLimit is 2^63, the magnitude of INT64_MIN. Once the magnitude would pass kLimit it stays at
  // kLimit, so "99999999999999999999" gives INT64_MAX and "-9223372036854775808" reaches kLimit
  // exactly and gives INT64_MIN.
  constexpr std::uint64_t kLimit = static_cast<std::uint64_t>(INT64_MAX) + 1;
  std::uint64_t magnitude = 0;
  digits = false;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
    digits = true;
    const unsigned digit = static_cast<unsigned>(text[i] - '0');
    magnitude = magnitude > (kLimit - digit) / 10 ? kLimit : magnitude * 10 + digit;
  }
  // used counts the blanks and sign too, so callers compare it with the text length to require a
  // number and nothing else; "+" alone gives digits false and used 1.
  used = i;
  if (negative) {
    return magnitude >= kLimit ? INT64_MIN : -static_cast<std::int64_t>(magnitude);
  }
  return magnitude >= kLimit ? INT64_MAX : static_cast<std::int64_t>(magnitude);
}

// Leading real number of `text` in the C locale's notation (the INI never uses a decimal
// comma, whatever the user's locale); `used` is how many bytes the number took, 0 for none.
double ParseLeadingReal(std::string_view text, std::size_t& used) {
  // Created once and kept. strtod_l with it reads '.' as the decimal point, whatever the process
  // locale.
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  // The copy supplies the terminator strtod_l needs, since a string_view need not end in one;
  // bytes beyond the first 1023 are not read.
  const std::string copy(text.substr(0, kMaxRealText));
  char* end = nullptr;
  const double value = strtod_l(copy.c_str(), &end, cLocale);
  used = static_cast<std::size_t>(end - copy.c_str());
  return value;
}

// Brings an integer into the key's limits and then into the member type's range before storing; a
// bool member takes any nonzero value as true.
template <typename T>
void StoreInt(CSettings& settings, T CSettings::*member, std::int64_t value,
              const std::optional<SettingLimits>& limits) {
  if constexpr (std::is_same_v<T, bool>) {
    settings.*member = value != 0;
  } else {
    constexpr std::int64_t typeMin = std::numeric_limits<T>::min();
    // For uint64_t the maximum does not fit in int64_t, so typeMax is capped at INT64_MAX.
    constexpr std::int64_t typeMax =
        std::numeric_limits<T>::max() > static_cast<std::uint64_t>(INT64_MAX)
            ? INT64_MAX
            : static_cast<std::int64_t>(std::numeric_limits<T>::max());
    // A negative value for an unsigned member counts as too large. With limits it becomes
    // limits->max, so "GrpCount" -3 loads as 1000; without limits it becomes the type's maximum.
    if (std::is_unsigned_v<T> && value < 0) {
      value = limits ? static_cast<std::int64_t>(limits->max) : typeMax;
    }
    if (limits) {
      value = std::clamp(value, static_cast<std::int64_t>(limits->min),
                         static_cast<std::int64_t>(limits->max));
    }
    // The last clamp keeps values from wrapping: 70000 for an int16_t member stores 32767.
    settings.*member = static_cast<T>(std::clamp(value, typeMin, typeMax));
  }
}

double LimitReal(double value, const std::optional<SettingLimits>& limits) {
  // NaN becomes 0 before the limits apply, so "nan" in a file for "Dur" ends up as 0.1.
  if (std::isnan(value))
    value = 0.0;
  if (!limits)
    return value;
  if (limits->keepZero && value == 0.0)
    return 0.0;
  return std::clamp(value, limits->min, limits->max);
}

// Dispatches to the typed StoreInt for the member's actual width. The non-integer branch exists
// only so that every variant alternative compiles.
void StoreInt(CSettings& settings, const SettingKey& key, std::int64_t value) {
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, double CSettings::*> ||
                      std::is_same_v<M, std::string CSettings::*> ||
                      std::is_same_v<M, ReplaceRuleField>) {
          // Not an integer field: the table never pairs these with SettingType::kInt.
        } else {
          StoreInt(settings, member, value, key.limits);
        }
      },
      key.field);
}

void StoreReal(CSettings& settings, const SettingKey& key, double value) {
  // Does nothing unless the field is a double member.
  if (auto member = std::get_if<double CSettings::*>(&key.field)) {
    settings.** member = LimitReal(value, key.limits);
  }
}

// Returns a reference so callers can assign straight into a replace rule or a string member.
// std::get throws bad_variant_access for any other alternative.
std::string& TextField(CSettings& settings, const SettingKey& key) {
  if (auto rule = std::get_if<ReplaceRuleField>(&key.field))
    return settings.replaceRules[rule->index];
  return settings.*std::get<std::string CSettings::*>(key.field);
}

// Copies one field from another record; the loaders use it to take a missing key's value from the
// defaults.
void CopyField(CSettings& settings, const SettingKey& key, const CSettings& from) {
  std::visit(
      [&](auto member) {
        if constexpr (std::is_same_v<decltype(member), ReplaceRuleField>) {
          settings.replaceRules[member.index] = from.replaceRules[member.index];
        } else {
          settings.*member = from.*member;
        }
      },
      key.field);
}

}  // namespace

const std::vector<SettingKey>& SettingKeys() {
  // Built on the first call; a function-local static is initialised once, even when several
  // threads reach it together.
  static const std::vector<SettingKey> keys = BuildTable();
  return keys;
}

// A linear scan of the table in order; the first case-insensitive match is returned.
const SettingKey* FindSettingKey(std::string_view name) {
  for (const SettingKey& key : SettingKeys()) {
    if (EqualsIgnoreCase(key.name, name))
      return &key;
  }
  return nullptr;
}

std::string GetSettingText(const CSettings& settings, const SettingKey& key) {
  return std::visit(
      [&](auto member) -> std::string {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, ReplaceRuleField>) {
          return settings.replaceRules[member.index];
        } else if constexpr (std::is_same_v<M, std::string CSettings::*>) {
          return settings.*member;
        } else if constexpr (std::is_same_v<M, double CSettings::*>) {
          // Reals get six fixed decimals through to_chars, which ignores the locale, so -25.0
          // becomes "-25.000000". The 400-byte buffer holds any finite double in fixed form.
          // "0.000000" is the fallback if the conversion fails.
          char buffer[400];
          const auto result = std::to_chars(buffer, buffer + sizeof buffer, settings.*member,
                                            std::chars_format::fixed, 6);
          return result.ec == std::errc{} ? std::string(buffer, result.ptr)
                                          : std::string("0.000000");
        } else if constexpr (std::is_same_v<M, bool CSettings::*>) {
          return settings.*member ? "1" : "0";
        } else {
          // Every integer width is widened to int64_t, so one to_string overload serves them all.
          return std::to_string(static_cast<std::int64_t>(settings.*member));
        }
      },
      key.field);
}

void LoadSetting(CSettings& settings, const SettingKey& key, std::optional<std::string_view> text,
                 const CSettings& defaults) {
  switch (key.type) {
    case SettingType::kInt: {
      // An empty value counts as missing, as the platform's integer reading treats it.
      if (!text || TrimBlanks(*text).empty()) {
        CopyField(settings, key, defaults);
        return;
      }
      bool digits = false;
      std::size_t used = 0;
      // Text is trimmed first. "12abc" loads 12 and "abc" loads 0, and StoreInt then applies the
      // limits: "Count" with "abc" becomes 2.
      const std::int64_t value = ParseLeadingInt(TrimBlanks(*text), digits, used);
      StoreInt(settings, key, digits ? value : 0);
      return;
    }
    case SettingType::kReal: {
      if (!text) {
        CopyField(settings, key, defaults);
        // Defaults go through the limits too, as the default text is read like a value.
        StoreReal(settings, key, settings.*std::get<double CSettings::*>(key.field));
        return;
      }
      std::size_t used = 0;
      const double value = ParseLeadingReal(*text, used);
      // Text with no leading number loads 0, which LimitReal then limits. strtod_l itself skips
      // leading white space.
      StoreReal(settings, key, used > 0 ? value : 0.0);
      return;
    }
    case SettingType::kText:
      if (!text) {
        CopyField(settings, key, defaults);
      } else {
        // The value is cut at its first NUL byte and then passed through CutUtf8 with
        // CIniFile::kMaxValueBytes.
        std::string_view value = text->substr(0, text->find('\0'));
        TextField(settings, key) = std::string(CutUtf8(value, CIniFile::kMaxValueBytes));
      }
      return;
  }
}

// Starts unbounded and narrows the range to 0-1 for flags or to the member type's range for
// integers; reals stay unbounded. It then intersects the limits and the choices. "Mode" (int16_t,
// choices 0-4) gives 0-4, and "OvrDur" gives 1-300 with keepZero.
std::optional<SettingLimits> AcceptedRange(const SettingKey& key) {
  if (key.type == SettingType::kText)
    return std::nullopt;
  SettingLimits range{-std::numeric_limits<double>::infinity(),
                      std::numeric_limits<double>::infinity()};
  std::visit(
      [&](auto member) {
        using M = decltype(member);
        if constexpr (std::is_same_v<M, bool CSettings::*>) {
          range = {0, 1};
        } else if constexpr (!std::is_same_v<M, double CSettings::*> &&
                             !std::is_same_v<M, std::string CSettings::*> &&
                             !std::is_same_v<M, ReplaceRuleField>) {
          using T = std::remove_reference_t<decltype(std::declval<CSettings&>().*member)>;
          range = {static_cast<double>(std::numeric_limits<T>::min()),
                   static_cast<double>(std::numeric_limits<T>::max())};
        }
      },
      key.field);
  // A keepZero from either the limits or the choices survives the intersection.
  for (const std::optional<SettingLimits>& narrower : {key.limits, key.choices}) {
    if (narrower) {
      range.min = std::max(range.min, narrower->min);
      range.max = std::min(range.max, narrower->max);
      range.keepZero = range.keepZero || narrower->keepZero;
    }
  }
  return range;
}

std::string RangeText(const SettingLimits& range) {
  // %.15g prints whole numbers without decimals and drops trailing zeros, so "Size" reads "from
  // 0.001 to 4096".
  const auto number = [](double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.15g", value);
    return std::string(text);
  };
  return "from " + number(range.min) + " to " + number(range.max) +
         (range.keepZero ? ", or 0" : "");
}

std::optional<std::string> SetSettingFromText(CSettings& settings, std::string_view name,
                                              std::string_view text) {
  const SettingKey* key = FindSettingKey(name);
  if (key == nullptr)
    return "unknown setting \"" + std::string(name) + "\"";
  const std::string_view trimmed = TrimBlanks(text);
  switch (key->type) {
    case SettingType::kInt: {
      bool digits = false;
      std::size_t used = 0;
      const std::int64_t value = ParseLeadingInt(trimmed, digits, used);
      // The whole trimmed text must be digits with an optional sign. "12abc" and "" are refused
      // here, though a file would load them.
      if (!digits || used != trimmed.size()) {
        return "\"" + key->name + "\" takes an integer, not \"" + std::string(text) + "\"";
      }
      // Out-of-range values are refused here, where loading would clamp them. The check uses the
      // saturated int64_t, so a huge number fails any key with a narrower range.
      if (!InRange(*key, static_cast<double>(value)))
        return OutOfRange(*key, text);
      StoreInt(settings, *key, value);
      return std::nullopt;
    }
    case SettingType::kReal: {
      std::size_t used = 0;
      const double value = ParseLeadingReal(trimmed, used);
      // strtod_l accepts "nan" and "inf". NaN is refused as not a number, and "inf" fails InRange
      // for any key whose range has a finite maximum.
      if (trimmed.empty() || used != trimmed.size() || std::isnan(value)) {
        return "\"" + key->name + "\" takes a number, not \"" + std::string(text) + "\"";
      }
      if (!InRange(*key, value))
        return OutOfRange(*key, text);
      StoreReal(settings, *key, value);
      return std::nullopt;
    }
    case SettingType::kText:
      // The three-byte view includes the NUL character, where a plain literal would end.
      if (text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos) {
        return "\"" + key->name + "\" cannot hold line breaks or NUL characters";
      }
      // Unlike loading, an over-long value is refused rather than cut.
      if (text.size() > CIniFile::kMaxValueBytes) {
        return "\"" + key->name + "\" is longer than " + std::to_string(CIniFile::kMaxValueBytes) +
               " bytes";
      }
      TextField(settings, *key) = std::string(text);
      return std::nullopt;
  }
  // Reached only when key->type holds a value outside the enum.
  return std::nullopt;
}

// Each key is looked up by its section and name. A missing key takes its value from defaults
// through LoadSetting, so every field in the table is assigned whatever the file holds.
void ReadSettingsFromIni(const CIniFile& ini, CSettings& settings, const CSettings& defaults) {
  for (const SettingKey& key : SettingKeys()) {
    const std::optional<std::string> text = ini.Get(key.section, key.name);
    if (text) {
      LoadSetting(settings, key, std::string_view(*text), defaults);
    } else {
      LoadSetting(settings, key, std::nullopt, defaults);
    }
  }
}

void WriteSettingsToIni(const CSettings& settings, CIniFile& ini,
                        const std::vector<std::string>& leaveOut) {
  for (const SettingKey& key : SettingKeys()) {
    // leaveOut is searched once per key and compared without regard to case, as FindSettingKey
    // compares.
    const bool left = std::any_of(leaveOut.begin(), leaveOut.end(), [&](const std::string& name) {
      return EqualsIgnoreCase(name, key.name);
    });
    if (!left)
      ini.Set(key.section, key.name, GetSettingText(settings, key));
  }
}

}  // namespace sundrel
