/*
 * Tests CSettingsStore, which keeps the settings record in "Config.ini" and the cut pattern list
 * in "Cutter Pattern.ini" inside one settings folder. The fixture builds each store over a
 * temporary folder, with "/music/" as the default output folder, kBuiltIns as the built-in
 * patterns, and a scripted prompt object that records messages and questions and supplies yes/no
 * answers. Start fills both the record and the list and treats a missing file as a first run. The
 * save, load and reset calls report failures through the prompts and return false. Records are
 * compared key by key through their text.
 */
#include "app/jobs/settings_store.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/pattern_file.h"
#include "app/jobs/settings_keys.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

using namespace std::string_literals;
namespace fs = std::filesystem;

// The list expected after a first run, after an unreadable pattern file, and after a reset.
const std::vector<std::string> kBuiltIns = {"built-in one", "built-in two"};

class SettingsStoreTest : public testing::Test {
 protected:
  // The fixture never creates this folder; only writes by the test or the store do.
  fs::path Folder() const { return temp_ / "config" / "Sundrel"; }
  // Each call builds a new store over the same prompts_, so messages add up across stores within
  // one test.
  CSettingsStore Store() { return CSettingsStore(Folder(), "/music/", kBuiltIns, prompts_); }

  void WriteConfig(const std::string& text) {
    fs::create_directories(Folder());
    // Written as raw bytes, so cases can hold NUL and other binary data.
    test::WriteFileBytes(Folder() / "Config.ini", {text.begin(), text.end()});
  }
  std::string ReadText(const std::string& name) {
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(Folder() / name);
    return {bytes.begin(), bytes.end()};
  }
  std::vector<std::string> FolderEntries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.push_back(entry.path().filename());
    }
    // Sorted so that comparisons do not depend on directory iteration order.
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir temp_;
  test::CScriptedPrompts prompts_;
};

// Compares through GetSettingText, so reals count as equal when their six-decimal text matches.
void ExpectSameSettings(const CSettings& actual, const CSettings& expected) {
  for (const SettingKey& key : SettingKeys()) {
    EXPECT_EQ(GetSettingText(actual, key), GetSettingText(expected, key)) << key.name;
  }
}

// A record in which every key differs from its default.
CSettings EveryKeyChanged() {
  // Values sit at or inside their limits, for example 0.001 and 4096 for the sizes and -100 for
  // the threshold, so loading keeps them unchanged; the comma operator chains several assignments
  // into one statement.
  CSettings s;
  s.cutBesideSource = 1, s.cutPattern = -1, s.numberDigits = 10, s.cutMode = 4,
  s.pieceLengthMs = 86400000;
  s.groupLengthSeconds = 86399, s.sectionStartMs = 5000000000ull, s.sectionEndMs = 5000060000ull,
  s.pieceCount = 10000;
  s.groupFileCount = 1000, s.deleteSilence = true, s.stopIfNoCutPoint = false,
  s.pieceSizeMb = 0.001, s.pieceSizeUnit = 2;
  s.groupSizeMb = 4096.0, s.groupSizeUnit = 0, s.groupingMode = 5, s.thresholdDb = -100.0,
  s.silenceSeconds = 300.0;
  s.minPieceSeconds = 12.5, s.overlapSeconds = 1.0, s.joinUseDefaultName = 0, s.joinMode = 2,
  s.joinSilenceSeconds = 3599;
  s.joinMatchRate = s.joinMatchChannels = s.joinMatchVersion = s.joinMatchLayer = false,
  s.joinMatchBitrateMode = true;
  for (std::size_t i = 0; i < kReplaceRuleCount; ++i)
    s.replaceRules[i] = "r" + std::to_string(i);
  // Empty text, surrounding blanks and quotes check that text values round-trip as written.
  s.replaceRules[0] = "";
  s.replaceRules[1] = " spaced ";
  s.replaceRules[2] = "\"quoted\"";
  s.fileTypes = 5, s.writeCueSheet = true, s.writeCutPlaylist = true,
  s.cutOutputFolder = "/out/cut dir/";
  // UTF-8 bytes in a path check that non-ASCII text survives saving and loading.
  s.joinOutputFolder = "/out/\xE9\x9F\xB3\xE6\xA5\xBD/", s.joinDefaultName = "",
  s.lastFolder = "/last/";
  s.concurrency = 16, s.threadPriority = 0, s.keepDisplayOn = false, s.keepSystemAwake = false,
  s.afterDoneAction = 8, s.beepSeconds = 60;
  s.playEndSound = true, s.countdownBeforeAction = true, s.oneQuickJoinAtATime = false;
  s.measureExactLength = true, s.whenOutputExists = 2, s.alwaysWriteVBRHeader = false,
  s.autoFitColumns = true;
  s.copyId3v1 = s.copyId3v2 = s.copyApe = s.copyLyrics3 = false, s.hideWindowDuringJob = true,
  s.previewDevice = 7;
  s.previewVolume = 55, s.encoderPreset = 46, s.encoderChannelMode = 5, s.encoderSampleRate = 9,
  s.encoderQuality = 0;
  return s;
}

// With no folder present, Start uses first-run defaults: both output folders become "/music/", the
// countdown is on, and the join name is empty instead of "Untitled". Stale patterns are replaced,
// and no file or message appears.
TEST_F(SettingsStoreTest, FirstRunTakesTheFirstRunDefaultsAndCreatesNothing) {
  CSettings settings;
  std::vector<std::string> patterns = {"stale"};
  CSettingsStore store = Store();
  store.Start(settings, patterns);

  CSettings expected;
  expected.cutOutputFolder = expected.joinOutputFolder = "/music/";
  expected.countdownBeforeAction = true;
  expected.joinDefaultName = "";
  ExpectSameSettings(settings, expected);
  EXPECT_EQ(patterns, kBuiltIns);
  EXPECT_FALSE(fs::exists(temp_ / "config"));
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(SettingsStoreTest, SaveThenLoadKeepsEveryKey) {
  const CSettings saved = EveryKeyChanged();
  const std::vector<std::string> patterns = {"[Artist]\\[Album]", "Ünïcødé \xF0\x9F\x8E\xB5"};
  CSettingsStore store = Store();
  ASSERT_TRUE(store.SaveSettings(saved));  // creates the folder
  ASSERT_TRUE(store.SavePatternList(patterns));
  // Exactly the two files are present; no temporary file is left behind.
  EXPECT_EQ(FolderEntries(), (std::vector<std::string>{"Config.ini", "Cutter Pattern.ini"}));

  CSettings loaded;
  std::vector<std::string> loadedPatterns;
  store.Start(loaded, loadedPatterns);
  ExpectSameSettings(loaded, saved);
  EXPECT_EQ(loadedPatterns, patterns);
  EXPECT_TRUE(prompts_.messages.empty());

  const std::string text = ReadText("Config.ini");
  // Keys are written in table order within their section, and reals are written with six decimals.
  EXPECT_NE(text.find("[OUTPUT]\nCutSameAsSrc=1\nCutPattern=-1\n"), std::string::npos);
  EXPECT_NE(text.find("Size=0.001000\n"), std::string::npos);
  EXPECT_NE(text.find("[MP3]\nLameBits=46\nLameChannel=5\nFreq=9\nQuality=0\n"), std::string::npos);
}

TEST_F(SettingsStoreTest, SavingKeepsForeignLinesAndReplacesTheFileWhole) {
  // The note, the unknown key and the foreign section must survive; only the Mode line changes in
  // place.
  WriteConfig("; hand-written note\n[OUTPUT]\nMode=3\nSomethingElse=kept\n[Extra]\nA=1\n");
  fs::permissions(Folder() / "Config.ini", fs::perms(0640));
  CSettings settings;
  settings.cutMode = 1;
  ASSERT_TRUE(Store().SaveSettings(settings));
  const std::string text = ReadText("Config.ini");
  // rfind with position 0 tests whether the text starts with this prefix.
  EXPECT_EQ(text.rfind("; hand-written note\n[OUTPUT]\nMode=1\nSomethingElse=kept\n", 0), 0u);
  EXPECT_NE(text.find("[Extra]\nA=1\n"), std::string::npos);
  // The file is replaced as a whole, yet its 0640 mode is kept.
  EXPECT_EQ(fs::status(Folder() / "Config.ini").permissions(), fs::perms(0640));
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Config.ini"});  // no temporary left
}

// A file text with the Count, Size and JoiDefName values it must load as.
struct MalformedCase {
  const char* what;
  std::string text;
  int count;
  double size;
  std::string joiDefName;
};

TEST_F(SettingsStoreTest, MalformedFilesLoadWhatTheyCan) {
  // Keys before any section header are ignored. A number is read up to the first junk, a final
  // line without a newline is still read, a long value is cut to 4095 characters, and an
  // out-of-range value is limited. A lone CR does not end a line, so the last case is one line and
  // Count keeps its default. The "s suffix keeps the embedded NUL in the binary case.
  const MalformedCase cases[] = {
      {"empty file: every default", "", 2, 1.0, "Untitled"},
      {"no sections", "Count=9\nSize=3\n", 2, 1.0, "Untitled"},
      {"junk numbers", "[OUTPUT]\nCount=12abc\nSize=3.5.6\n", 12, 3.5, "Untitled"},
      {"binary junk around a key", "\x01\xFF\0[OUTPUT]\0\n[OUTPUT]\n\xFE\xFF=\xFE\nCount=7\n\xC0\xC1"s, 7,
       1.0, "Untitled"},
      {"truncated in a key", "[OUTPUT]\nCount=9\nJoiDefName=My", 9, 1.0, "My"},
      {"truncated in a header", "[OUTPUT]\nCount=9\n[TA", 9, 1.0, "Untitled"},
      {"huge line", "[OUTPUT]\nJoiDefName=" + std::string(200000, 'n') + "\nCount=4\n", 4, 1.0,
       std::string(4095, 'n')},
      {"out of range", "[OUTPUT]\nCount=1\nSize=-7\n", 2, 0.001, "Untitled"},
      {"CR only line ends are one line", "[OUTPUT]\rCount=5\r", 2, 1.0, "Untitled"},
  };
  for (const MalformedCase& c : cases) {
    WriteConfig(c.text);
    CSettings settings;
    std::vector<std::string> patterns;
    Store().Start(settings, patterns);
    EXPECT_EQ(settings.pieceCount, c.count) << c.what;
    EXPECT_EQ(settings.pieceSizeMb, c.size) << c.what;
    EXPECT_EQ(settings.joinDefaultName, c.joiDefName) << c.what;
    EXPECT_FALSE(settings.countdownBeforeAction) << c.what;  // a file exists, so not a first run
  }
  // No malformed file produces a message.
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(SettingsStoreTest, AnUnreadableFileIsReportedAndChangesNothing) {
  CSettings settings;
  settings.pieceCount = 33;
  // A folder in place of the file makes reading fail, and the record keeps 33.
  fs::create_directories(Folder() / "Config.ini");  // a folder where the file should be
  EXPECT_FALSE(Store().LoadSettings(settings));
  EXPECT_EQ(settings.pieceCount, 33);

  fs::remove(Folder() / "Config.ini");
  // The text is longer than kMaxSettingsFileBytes, so the whole file is refused and Count=9 is not
  // applied either.
  WriteConfig("[OUTPUT]\nCount=9\n" + std::string(kMaxSettingsFileBytes, ';'));
  EXPECT_FALSE(Store().LoadSettings(settings));
  EXPECT_EQ(settings.pieceCount, 33);

  // Both failures show the same error text with the error icon.
  ASSERT_EQ(prompts_.messages.size(), 2u);
  for (const auto& shown : prompts_.messages) {
    EXPECT_EQ(shown.text, "An Error Occurred while loading settings!");
    EXPECT_EQ(shown.icon, MessageIcon::kError);
  }
}

TEST_F(SettingsStoreTest, SaveFailuresAreReported) {
  fs::create_directories(Folder().parent_path());
  // A plain file at the folder's path makes folder creation fail, so both saves report; the first
  // message names the folder.
  test::WriteFileBytes(Folder(), {'x'});  // a file where the folder should be
  EXPECT_FALSE(Store().SaveSettings(CSettings{}));
  EXPECT_FALSE(Store().SavePatternList(kBuiltIns));
  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[0].text, "Fail to create folder " + Folder().string() + " !!");

  fs::remove(Folder());
  // Config.ini is a non-empty folder, so the temporary file cannot be renamed over it.
  fs::create_directories(Folder() / "Config.ini" / "blocked");  // rename cannot replace it
  EXPECT_FALSE(Store().SaveSettings(CSettings{}));
  ASSERT_EQ(prompts_.messages.size(), 3u);
  EXPECT_EQ(prompts_.messages[2].text, "An error occurred while saving settings!");
  EXPECT_EQ(prompts_.messages[2].icon, MessageIcon::kError);
  // The failed save removes its temporary file.
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"Config.ini"});  // no temporary left
}

// Each unreadable list gives the built-ins and resets the selection to 0, although the INI selects
// pattern 5.
TEST_F(SettingsStoreTest, APatternFileThatCannotBeReadGivesTheBuiltInsAndPatternZero) {
  const std::string files[] = {
      SerializePatternList({}),                       // zero entries
      SerializePatternList({"a", "b"}).substr(0, 9),  // truncated
      "\x05\x00\x01"s
      "a",  // count lies
  };
  for (const std::string& bytes : files) {
    WriteConfig("[OUTPUT]\nCutPattern=5\n");
    test::WriteFileBytes(Folder() / "Cutter Pattern.ini", {bytes.begin(), bytes.end()});
    CSettings settings;
    std::vector<std::string> patterns;
    Store().Start(settings, patterns);
    EXPECT_EQ(patterns, kBuiltIns);
    EXPECT_EQ(settings.cutPattern, 0);
  }
  // A good list keeps the selection the settings hold.
  const std::string good = SerializePatternList({"x", "y", "z"});
  test::WriteFileBytes(Folder() / "Cutter Pattern.ini", {good.begin(), good.end()});
  WriteConfig("[OUTPUT]\nCutPattern=2\n");
  CSettings settings;
  std::vector<std::string> patterns;
  Store().Start(settings, patterns);
  EXPECT_EQ(patterns, (std::vector<std::string>{"x", "y", "z"}));
  EXPECT_EQ(settings.cutPattern, 2);
}

// One question is asked per call: "no" leaves the record, the list and both files alone, while
// "yes" restores the store's defaults and the built-ins and removes the files.
TEST_F(SettingsStoreTest, ResetAllOptionsAsksFirst) {
  CSettingsStore store = Store();
  const CSettings changed = EveryKeyChanged();
  ASSERT_TRUE(store.SaveSettings(changed));
  ASSERT_TRUE(store.SavePatternList({"mine"}));

  CSettings settings = changed;
  std::vector<std::string> patterns = {"mine"};
  prompts_.yesNoAnswers = {false};
  EXPECT_FALSE(store.ResetAllOptions(settings, patterns));
  ExpectSameSettings(settings, changed);
  EXPECT_EQ(patterns, std::vector<std::string>{"mine"});
  EXPECT_EQ(FolderEntries().size(), 2u);

  prompts_.yesNoAnswers = {true};
  EXPECT_TRUE(store.ResetAllOptions(settings, patterns));
  // Defaults() differs from a first run: the join name is "Untitled" and the countdown is off.
  ExpectSameSettings(settings, store.Defaults());
  EXPECT_EQ(settings.joinDefaultName, "Untitled");  // unlike a first run
  EXPECT_FALSE(settings.countdownBeforeAction);
  EXPECT_EQ(settings.cutOutputFolder, "/music/");
  EXPECT_EQ(settings.cutPattern, 0);
  EXPECT_EQ(patterns, kBuiltIns);
  EXPECT_TRUE(FolderEntries().empty());

  // Two calls asked two questions, each shown with the warning icon.
  ASSERT_EQ(prompts_.questions.size(), 2u);
  EXPECT_EQ(prompts_.questions[0].text, "Reset ALL Options, Are You Sure?");
  EXPECT_EQ(prompts_.questions[0].icon, MessageIcon::kWarning);
}

}  // namespace
}  // namespace sundrel
