/*
 * Checks the table that maps each "Config.ini" key to a CSettings field: the order and defaults of
 * the keys, how LoadSetting turns file text into a field value within the key's limits, and how
 * SetSettingFromText refuses what loading would only limit. Most checks make the same round trip.
 * FindSettingKey gives the key, LoadSetting or SetSettingFromText writes the field, and
 * GetSettingText reads the field back as text, so the expectations compare strings. Every
 * LoadSetting call here gets a default-built CSettings as its last argument, and the empty-integer
 * cases show a missing value taking that record's field.
 */
#include "app/jobs/settings_keys.h"

#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app/jobs/ini_file.h"

namespace sundrel {
namespace {

// Returns the loaded field as text, or an empty string when the name is unknown, so a bad name
// shows up as a failed expectation and never as a null dereference.
std::string Loaded(const std::string& name, std::optional<std::string_view> text) {
  const SettingKey* key = FindSettingKey(name);
  EXPECT_NE(key, nullptr) << name;
  // EXPECT_NE does not leave the function, so the null key must still be caught here before it is
  // dereferenced.
  if (key == nullptr)
    return {};
  CSettings settings;
  // Passing a value means the key is present in the file even when its text is empty, which is not
  // the same as a missing key for integer keys.
  LoadSetting(settings, *key, text, CSettings{});
  return GetSettingText(settings, *key);
}

// Every key in the order "Config.ini" is read, with the default an empty file gives.
TEST(SettingKeys, EveryKeyInReadingOrderWithItsDefault) {
  // The first 30 keys in table order; each value is both the key's defaultText and what an empty
  // file loads.
  std::vector<std::pair<std::string, std::string>> expected = {
      {"CutSameAsSrc", "0"},  {"CutPattern", "0"},  {"DigWidth", "3"},
      {"Mode", "0"},          {"Length", "60000"},  {"GrpLength", "600"},
      {"Start", "0"},         {"End", "60000"},     {"Count", "2"},
      {"GrpCount", "5"},      {"DelSil", "0"},      {"Stop", "1"},
      {"Size", "1.000000"},   {"SizeUnit", "1"},    {"GrpSize", "20.000000"},
      {"GrpSizeUnit", "1"},   {"ClmMode", "0"},     {"Db", "-25.000000"},
      {"DbAuto", "0"},        {"Dur", "2.000000"},  {"MinDur", "0.000000"},
      {"OvrDur", "0.000000"}, {"JoiAskMe", "1"},    {"JoiMode", "1"},
      {"JoiSilLen", "0"},     {"JoiDecFreq", "1"},  {"JoiDecChan", "1"},
      {"JoiDecVer", "1"},     {"JoiDecLayer", "1"}, {"JoiDecCAV", "0"},
  };
  // Defaults of Replace0 to Replace18, appended after the 30 keys above so that positions follow
  // the table.
  const char* rules[] = {
      "_",     "_",     "_",    "_",           "_", "_",  "_", "_", "_", "Artist", "Album Artist",
      "Album", "Genre", "0000", "Track Title", "0", "00", "0", "00"};
  // 19 is the length of rules, so the names run from "Replace0" to "Replace18".
  for (int i = 0; i < 19; ++i)
    expected.push_back({"Replace" + std::to_string(i), rules[i]});
  // The 32 keys after the replace rules, ending with the text keys; of these, only JoiDefName has
  // a non-empty default.
  const std::vector<std::pair<std::string, std::string>> rest = {
      {"Filter", "7"},        {"CueSheet", "0"},   {"CutM3U", "0"},
      {"Concurrent", "0"},    {"Pri", "3"},        {"Disp", "1"},
      {"Power", "1"},         {"Act", "0"},        {"Beep", "0"},
      {"Play", "0"},          {"Countdown", "0"},  {"DisPara", "1"},
      {"AccLen", "0"},        {"FileExists", "0"}, {"UpdateVBRHeader", "1"},
      {"AutoSizeCol", "0"},   {"ID3v1", "1"},      {"ID3v2", "1"},
      {"APE", "1"},           {"Lyrics3", "1"},    {"HidWnd", "0"},
      {"OutputDevice", "-1"}, {"Volume", "100"},   {"LameBits", "11"},
      {"LameChannel", "0"},   {"Freq", "0"},       {"Quality", "9"},
      {"Gapless", "0"},
      {"CutDesDir", ""},      {"JoiDesDir", ""},   {"JoiDefName", "Untitled"},
      {"LastDir", ""},
  };
  expected.insert(expected.end(), rest.begin(), rest.end());

  const std::vector<SettingKey>& keys = SettingKeys();
  // ASSERT and not EXPECT, so the index loop never reads past either vector; the table must hold
  // 30 + 19 + 32 = 81 keys.
  ASSERT_EQ(keys.size(), expected.size());
  CSettings loaded;
  loaded.pieceCount = 77;  // a value the load must replace
  // An empty INI has no sections or keys, so every key falls back to the CSettings{} passed in.
  ReadSettingsFromIni(CIniFile::Parse(""), loaded, CSettings{});
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The position is compared as well as the name, so moving a key in the table fails here.
    EXPECT_EQ(keys[i].name, expected[i].first) << "position " << i;
    EXPECT_EQ(GetSettingText(loaded, keys[i]), expected[i].second) << keys[i].name;
    EXPECT_EQ(keys[i].defaultText, expected[i].second) << keys[i].name;
  }
  // One key is checked from each of four sections.
  EXPECT_EQ(FindSettingKey("JoiSilLen")->section, "OUTPUT");
  EXPECT_EQ(FindSettingKey("DisPara")->section, "TASK");
  EXPECT_EQ(FindSettingKey("Volume")->section, "MISC");
  EXPECT_EQ(FindSettingKey("Quality")->section, "MP3");
}

// A key name, the text the file holds for it, and the text GetSettingText must give after loading.
struct LoadCase {
  const char* key;
  const char* text;
  const char* loaded;
};

// Values of the file and what they load as: the documented limits, and how numbers are read.
TEST(SettingKeys, LoadsNumbersAndAppliesTheLimits) {
  // Reals read back with six decimals. Count is limited to 2..10000 as a signed value, so "-5"
  // becomes 2, while GrpCount compares unsigned, so "-5" is huge and becomes 1000. OvrDur takes
  // 1..300 or exactly 0, so "0.5" rises to 1 while "0" stays. Integers parse decimal digits with
  // an optional sign and leading blanks, stop at the first junk, and saturate at the field's type:
  // "70000" in a 16-bit Mode gives 32767. A text key keeps its blanks.
  const LoadCase cases[] = {
      {"Count", "1", "2"},
      {"Count", "20000", "10000"},
      {"Count", "70000", "10000"},  // limited before it is narrowed to 16 bits
      {"Count", "-5", "2"},         // signed comparison
      {"Count", "abc", "2"},        // no number reads 0, then the limit
      {"GrpCount", "-5", "1000"},   // unsigned comparison: negative is huge
      {"GrpCount", "1", "2"},
      {"GrpCount", "1001", "1000"},
      {"JoiSilLen", "5000", "3599"},
      {"JoiSilLen", "-1", "3599"},
      {"JoiSilLen", "3599", "3599"},
      {"OvrDur", "0.5", "1.000000"},
      {"OvrDur", "0", "0.000000"},
      {"OvrDur", "-0.0", "0.000000"},
      {"OvrDur", "-3", "1.000000"},
      {"OvrDur", "301", "300.000000"},
      {"Db", "3.0", "0.000000"},
      {"Db", "-150", "-100.000000"},
      {"Size", "0", "0.001000"},
      {"Size", "5000", "4096.000000"},
      {"Size", "2.5MB", "2.500000"},  // junk after the number is ignored
      {"Size", "2,5", "2.000000"},    // the INI always uses a decimal point
      {"Size", "nan", "0.001000"},
      {"Size", "1e999", "4096.000000"},
      {"Size", "", "0.001000"},  // a present but empty real reads 0
      {"GrpSize", "0.5", "1.000000"},
      {"Dur", "0.05", "0.100000"},
      {"Dur", "1e-999", "0.100000"},
      {"MinDur", "-1", "0.000000"},
      {"MinDur", "400", "300.000000"},
      {"Mode", "12abc", "12"},
      {"Mode", "  7", "7"},
      {"Mode", "+7", "7"},
      {"Mode", "- 7", "0"},
      {"Mode", "0x10", "0"},  // decimal only
      {"Mode", "", "0"},      // an empty integer counts as missing: the default
      {"DigWidth", "", "3"},
      {"Mode", "70000", "32767"},  // saturates instead of wrapping to 4464
      {"Mode", "-99999999999999999999999", "-32768"},
      {"ClmMode", "300", "127"},
      {"Volume", "-1", "65535"},
      {"Length", "-1", "4294967295"},
      {"Length", "99999999999", "4294967295"},
      {"Start", "5000000000", "5000000000"},  // all 64 bits of a batch position are kept
      {"OutputDevice", "-1", "-1"},
      {"Filter", "2147483648", "2147483647"},
      {"DelSil", "5", "1"},
      {"Stop", "0", "0"},
      {"JoiDefName", "  trimmed by the reader  ", "  trimmed by the reader  "},
  };
  // Each text is wrapped in a string_view so the key counts as present, even for "".
  for (const LoadCase& c : cases) {
    EXPECT_EQ(Loaded(c.key, std::string_view(c.text)), c.loaded) << c.key << "=" << c.text;
  }
}

// Driven by the table: every limited key takes both limits, and every integer key stays
// within its field's type whatever the file says.
TEST(SettingKeys, EveryKeyStaysWithinItsLimitsAndType) {
  // Walks the whole table, so every key is covered without a case naming it.
  for (const SettingKey& key : SettingKeys()) {
    // Text keys have no numeric reading and no limits.
    if (key.type == SettingType::kText)
      continue;
    CSettings settings;
    // Values beyond every field type: ±1e300 as reals, and 20-digit integers that exceed 64 bits.
    for (const char* extreme :
         {"-1e300", "1e300", "-99999999999999999999", "99999999999999999999"}) {
      LoadSetting(settings, key, std::string_view(extreme), CSettings{});
      const std::string text = GetSettingText(settings, key);
      // Limits are optional; only keys that have them are checked against min and max.
      if (key.limits) {
        const double value = std::stod(text);
        EXPECT_GE(value, key.limits->min) << key.name << "=" << extreme;
        EXPECT_LE(value, key.limits->max) << key.name << "=" << extreme;
      }
      // Whatever was loaded reads back as itself.
      CSettings again;
      LoadSetting(again, key, std::string_view(text), CSettings{});
      EXPECT_EQ(GetSettingText(again, key), text) << key.name << "=" << extreme;
    }
    // Keys whose limits also allow 0 outside the range are left out of this check.
    if (key.limits && !key.limits->keepZero) {
      // An unsigned field reads a negative text as a huge value, as the platform does.
      const bool isUnsigned = std::visit(
          [](auto member) {
            if constexpr (std::is_same_v<decltype(member), ReplaceRuleField>) {
              return false;
            } else {
              using T = std::remove_reference_t<decltype(CSettings{}.*member)>;
              // std::is_unsigned_v is true for bool, so bool is excluded explicitly; a flag does
              // not wrap a negative text.
              return std::is_unsigned_v<T> && !std::is_same_v<T, bool>;
            }
          },
          key.field);
      // An unsigned field such as GrpCount wraps the negative text to a huge value and lands on
      // its max (1000). A signed field such as Count lands on its min (2).
      LoadSetting(settings, key, std::string_view("-1000000000"), CSettings{});
      EXPECT_DOUBLE_EQ(std::stod(GetSettingText(settings, key)),
                       isUnsigned ? key.limits->max : key.limits->min)
          << key.name;
      // A large positive text always lands on the max, signed or not.
      LoadSetting(settings, key, std::string_view("1000000000"), CSettings{});
      EXPECT_DOUBLE_EQ(std::stod(GetSettingText(settings, key)), key.limits->max) << key.name;
    }
  }
}

// SetSettingFromText returns nullopt on success and an error text otherwise. It matches names
// regardless of case and allows blanks around a number, but it refuses any value that loading
// would limit or read only in part.
TEST(SettingKeys, SetFromTextIsStrictAndRefusesWhatLoadingWouldLimit) {
  CSettings settings;
  // A user's value out of range is refused, naming the range (a file's is limited instead).
  EXPECT_EQ(SetSettingFromText(settings, "count", " 0 "),
            "\"Count\" takes a value from 2 to 10000, not \" 0 \"");
  EXPECT_EQ(SetSettingFromText(settings, "OvrDur", "0.5"),
            "\"OvrDur\" takes a value from 1 to 300, or 0, not \"0.5\"");
  EXPECT_EQ(SetSettingFromText(settings, "Mode", "9"),
            "\"Mode\" takes a value from 0 to 4, not \"9\"");
  // Loading would turn each of these into a limit (3599, 0.001, 1), but from a user they are
  // refused.
  EXPECT_NE(SetSettingFromText(settings, "JoiSilLen", "-3"), std::nullopt);
  EXPECT_NE(SetSettingFromText(settings, "Size", "0"), std::nullopt);
  EXPECT_NE(SetSettingFromText(settings, "ID3v1", "2"), std::nullopt);
  EXPECT_EQ(SetSettingFromText(settings, "count", " 3 "), std::nullopt);
  EXPECT_EQ(settings.pieceCount, 3);
  EXPECT_EQ(SetSettingFromText(settings, "OvrDur", "0"), std::nullopt);
  EXPECT_EQ(settings.overlapSeconds, 0.0);
  EXPECT_EQ(SetSettingFromText(settings, "Mode", "4"), std::nullopt);
  EXPECT_EQ(settings.cutMode, 4);
  // Loading keeps its rules: an unknown mode stays, a count is brought into its limits.
  LoadSetting(settings, *FindSettingKey("Mode"), std::string_view("9"), CSettings{});
  EXPECT_EQ(settings.cutMode, 9);
  LoadSetting(settings, *FindSettingKey("Count"), std::string_view("1"), CSettings{});
  EXPECT_EQ(settings.pieceCount, 2);
  // Text values keep their surrounding blanks, unlike numbers.
  EXPECT_EQ(SetSettingFromText(settings, "JoiDefName", " My Mix "), std::nullopt);
  EXPECT_EQ(settings.joinDefaultName, " My Mix ");
  EXPECT_EQ(SetSettingFromText(settings, "Replace13", "----"), std::nullopt);
  EXPECT_EQ(settings.replaceRules[13], "----");
  EXPECT_EQ(SetSettingFromText(settings, "id3V1", "0"), std::nullopt);
  EXPECT_FALSE(settings.copyId3v1);

  // Taken before the refusals so that each refusal can be shown to leave the record as it was.
  const CSettings before = settings;
  // Covers an unknown name, trailing junk, empty or non-numeric integers, a real with junk or NaN,
  // an empty real, and CR or LF inside text, which could not stay on one INI line.
  const std::pair<const char*, const char*> refused[] = {
      {"NoSuchKey", "1"}, {"Count", "12abc"},     {"Count", ""},
      {"Count", "abc"},   {"Size", "1.5MB"},      {"Size", "nan"},
      {"Size", ""},       {"JoiDefName", "a\nb"}, {"LastDir", "a\rb"},
  };
  for (const auto& [name, text] : refused) {
    EXPECT_NE(SetSettingFromText(settings, name, text), std::nullopt) << name << "=" << text;
  }
  // The explicit length of 3 keeps the embedded NUL in the text; a plain C string would end before
  // it.
  EXPECT_NE(SetSettingFromText(settings, "Replace0", std::string_view("a\0b", 3)), std::nullopt);
  // A 5000-character text is refused; a file's longer value loads cut to 4095 characters in the
  // store test.
  EXPECT_NE(SetSettingFromText(settings, "LastDir", std::string(5000, 'x')), std::nullopt);
  EXPECT_EQ(settings.pieceCount, before.pieceCount);
  EXPECT_EQ(settings.pieceSizeMb, before.pieceSizeMb);
  EXPECT_EQ(settings.joinDefaultName, before.joinDefaultName);
  EXPECT_EQ(settings.replaceRules[0], before.replaceRules[0]);
  // The exact wording of the unknown-setting message.
  EXPECT_EQ(*SetSettingFromText(settings, "NoSuchKey", "1"), "unknown setting \"NoSuchKey\"");
}

}  // namespace
}  // namespace sundrel
