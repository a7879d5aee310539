/*
 * Tests the helpers behind the cut and join panels: clock fields composed into lengths, typed
 * counts and sizes converted and clamped, tenths shown as text, control enabling per mode, folder
 * settings, and the fixed choice lists. Sizes are stored in megabytes and shown in a chosen unit,
 * so a typed value passes through `PieceSizeFromTyped` or `GroupSizeFromTyped` and back through
 * `FormatSizeInUnit`. `CScriptedPrompts` replays scripted answers and records each question, so a
 * test can check both the result and the dialog that was asked.
 */
#include "app/jobs/panel_values.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/jobs/panel_choices.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

// Each clock helper clamps to its own range: a piece length runs from 1000 to 86,400,000 ms, a
// group length from 1 to 86399 s, and a silence length up to 3599 s.
TEST(PanelValuesTest, ClockValuesComposeAndAreKeptInTheirRanges) {
  EXPECT_EQ(PieceLengthFromClock({0, 0, 0, 500}), 1000u);       // too short: 1 s
  // 1 h is 3,600,000 ms, 2 min is 120,000 ms, 3 s is 3,000 ms, plus 4 ms, which gives 3,723,004.
  EXPECT_EQ(PieceLengthFromClock({1, 2, 3, 4}), 3'723'004u);    // h, m, s, ms
  EXPECT_EQ(PieceLengthFromClock({25, 0, 0, 0}), 86'400'000u);  // above a day
  // A zero group length rises to the minimum of 1 second.
  EXPECT_EQ(GroupLengthFromClock(0, 0, 0), 1u);
  EXPECT_EQ(GroupLengthFromClock(23, 59, 59), 86399u);
  EXPECT_EQ(GroupLengthFromClock(24, 0, 0), 86399u);
  EXPECT_EQ(SilenceLengthFromClock(59, 59), 3599u);
  // 75 minutes is 4500 s, which is clamped to 3599.
  EXPECT_EQ(SilenceLengthFromClock(75, 0), 3599u);
  EXPECT_EQ(SilenceLengthFromClock(1, 5), 65u);

  // 25 h is 90,000,000 ms, 1 min is 60,000 ms and 1 s is 1,000 ms, plus 1 ms; the hours do not
  // wrap at 24, so the split and join round-trip exactly.
  const ClockParts parts = SplitMilliseconds(90'061'001);  // 25:01:01.001
  EXPECT_EQ(parts.hours, 25u);
  EXPECT_EQ(parts.minutes, 1);
  EXPECT_EQ(parts.seconds, 1);
  EXPECT_EQ(parts.milliseconds, 1);
  EXPECT_EQ(JoinMilliseconds(parts), 90'061'001u);
}

// Piece counts run from 2 to 10000, group counts from 2 to 1000 and digit widths from 1 to 10;
// negative input also lands on the minimum.
TEST(PanelValuesTest, TypedCountsAreKeptInTheirRanges) {
  EXPECT_EQ(PieceCountFromTyped(0), 2);
  EXPECT_EQ(PieceCountFromTyped(1), 2);
  EXPECT_EQ(PieceCountFromTyped(20000), 10000);
  EXPECT_EQ(PieceCountFromTyped(-70000), 2);
  EXPECT_EQ(GroupCountFromTyped(1), 2u);
  EXPECT_EQ(GroupCountFromTyped(5000), 1000u);
  EXPECT_EQ(DigitWidthFromTyped(0), 1);
  EXPECT_EQ(DigitWidthFromTyped(11), 10);
}

TEST(PanelValuesTest, TypedSizesConvertFromTheirUnitAndClamp) {
  // 5000 KB divided by 1024 gives 4.8828125 MB, and dividing by 1024 again gives the GB figure,
  // which is printed with six decimals.
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("5000", kSizeUnitKB), 4.8828125);
  EXPECT_EQ(FormatSizeInUnit(4.8828125, kSizeUnitGB), "0.004768");
  EXPECT_EQ(FormatSizeInUnit(4.8828125, kSizeUnitKB), "5000.000000");
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("2", kSizeUnitGB), 2048.0);
  // 5 GB is 5120 MB, which is above the 4096 MB ceiling for a piece.
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("5", kSizeUnitGB), 4096.0);
  // Unparsable or empty text reads as 0 and then rises to the 0.001 MB minimum for a piece.
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("abc", kSizeUnitMB), 0.001);  // unparsable reads 0
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("", kSizeUnitMB), 0.001);
  // Leading blanks are skipped and the text after the number is ignored, so the typed unit letters
  // do not count.
  EXPECT_DOUBLE_EQ(PieceSizeFromTyped("  1.5MB", kSizeUnitMB), 1.5);
  // A group size has a 1 MB minimum.
  EXPECT_DOUBLE_EQ(GroupSizeFromTyped("0.5", kSizeUnitMB), 1.0);
  EXPECT_DOUBLE_EQ(GroupSizeFromTyped("3", kSizeUnitGB), 3072.0);
  EXPECT_DOUBLE_EQ(ParseTypedReal("-2.5e1x"), -25.0);
  // Parsing stops at the comma, so "1,5" reads as 1.
  EXPECT_DOUBLE_EQ(ParseTypedReal("1,5"), 1.0);  // a ',' is no decimal point here
  // Infinity is not taken as a value and reads as 0.
  EXPECT_DOUBLE_EQ(ParseTypedReal("inf"), 0.0);
}

TEST(PanelValuesTest, TenthsBelowOneSecondMeanNone) {
  // Fewer than ten tenths, which is under one second, mean no value and give 0.
  EXPECT_EQ(SecondsOrNoneFromTenths(5), 0.0);
  EXPECT_EQ(SecondsOrNoneFromTenths(9), 0.0);
  EXPECT_DOUBLE_EQ(SecondsOrNoneFromTenths(10), 1.0);
  EXPECT_DOUBLE_EQ(ValueFromTenths(-255), -25.5);
  EXPECT_EQ(TenthsFromValue(-25.5), -255);
  // The value is rounded to the nearest tenth, not truncated, so the floating error in 0.3 still
  // gives 3.
  EXPECT_EQ(TenthsFromValue(0.30000000000000004), 3);
  EXPECT_EQ(FormatTenths(-25.0), "-25.0");
  EXPECT_EQ(FormatTenths(2.0), "2.0");
  // Milliseconds are zero-padded to three digits.
  EXPECT_EQ(FormatMilliseconds(7), "007");
  EXPECT_EQ(FormatMilliseconds(999), "999");
}

// Modes 0 to 4 each enable their own control; overlap is enabled only for mode 0 (length) and mode
// 1 (count).
TEST(PanelValuesTest, EnablingFollowsTheModes) {
  for (int mode = 0; mode <= 4; ++mode) {
    const CutControls c = CutControlsFor(mode);
    EXPECT_EQ(c.length, mode == 0) << mode;
    EXPECT_EQ(c.count, mode == 1) << mode;
    EXPECT_EQ(c.overlap, mode <= 1) << mode;
    EXPECT_EQ(c.size, mode == 2) << mode;
    EXPECT_EQ(c.amplitude, mode == 3) << mode;
    EXPECT_EQ(c.batch, mode == 4) << mode;
  }
  EXPECT_TRUE(JoinControlsFor(1).lossless);
  EXPECT_FALSE(JoinControlsFor(1).lossy);
  EXPECT_FALSE(JoinControlsFor(2).lossless);
  EXPECT_TRUE(JoinControlsFor(2).lossy);

  // Cutting beside the source disables the cutter's folder but keeps its pattern, and the joiner
  // folder is enabled only when the default join name is used.
  CSettings settings;
  settings.cutBesideSource = 1;
  settings.joinUseDefaultName = 0;
  EXPECT_FALSE(OutputControlsFor(settings).cutterFolder);
  EXPECT_TRUE(OutputControlsFor(settings).cutterPattern) << "it names the pieces beside the source";
  EXPECT_FALSE(OutputControlsFor(settings).joinerFolder);
  settings.cutBesideSource = 0;
  settings.joinUseDefaultName = 1;
  EXPECT_TRUE(OutputControlsFor(settings).cutterFolder);
  EXPECT_TRUE(OutputControlsFor(settings).cutterPattern);
  EXPECT_TRUE(OutputControlsFor(settings).joinerFolder);

  // Index 3 shows no countdown, while index 4 does.
  EXPECT_FALSE(CountdownShown(3));  // " Lock"
  EXPECT_TRUE(CountdownShown(4));   // " Log Off"
  // In these cases the warning shows when the two counts differ and the first is not 0.
  EXPECT_TRUE(ConcurrencyWarningShown(6, 8));
  EXPECT_TRUE(ConcurrencyWarningShown(3, 2));
  EXPECT_FALSE(ConcurrencyWarningShown(4, 4));
  EXPECT_FALSE(ConcurrencyWarningShown(0, 1));
}

TEST(PanelValuesTest, MismatchQuestionIsAskedWithItsCaptionAndIcon) {
  test::CScriptedPrompts prompts;
  // Answers are consumed in order, so the first call receives "no" and the second "yes".
  prompts.yesNoAnswers = {false, true};
  EXPECT_FALSE(ConfirmMismatchUncheck(prompts));
  EXPECT_TRUE(ConfirmMismatchUncheck(prompts));
  ASSERT_EQ(prompts.questions.size(), 2u);
  EXPECT_EQ(prompts.questions[0].caption, "Warning");
  EXPECT_EQ(prompts.questions[0].icon, MessageIcon::kWarning);
  EXPECT_NE(prompts.questions[0].text.find("Continue Anyway?"), std::string::npos);
}

TEST(PanelValuesTest, ChosenFoldersEndWithASlashAndThePickerStartsOnlyInExistingOnes) {
  // A trailing slash is added only when the folder lacks one.
  EXPECT_EQ(OutputFolderSetting("/home/u/Music"), "/home/u/Music/");
  EXPECT_EQ(OutputFolderSetting("/home/u/Music/"), "/home/u/Music/");
  // The temporary directory is used because it is sure to exist.
  const std::string existing = std::filesystem::temp_directory_path().string();
  EXPECT_EQ(FolderPickerStart(existing), existing);
  EXPECT_EQ(FolderPickerStart("/no/such/folder/sundrel"), "");
}

// Typed folders are resolved against the home folder "/home/u"; only absolute paths or "~" forms
// are accepted, and folders that do not exist yet are accepted too.
TEST(PanelValuesTest, TypedFoldersAreTakenWhenTheyNameAFolderWherever) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"/home/u/Music", "/home/u/Music/"},
      {"  /home/u/Music/  ", "/home/u/Music/"},  // pasted with blanks around it
      {"~/Pieces", "/home/u/Pieces/"},           // the home folder's shorthand
      {"~", "/home/u/"},
      {"/home/u/a/../b/./c", "/home/u/b/c/"},  // steps resolved
      {"/not/there/yet", "/not/there/yet/"},   // made when the job starts
      {"Music", std::nullopt},                 // relative: to what?
      {"~someone/x", std::nullopt},
      {"", std::nullopt},
      {"   ", std::nullopt},
  };
  for (const auto& [typed, wanted] : cases)
    EXPECT_EQ(TypedOutputFolder(typed, "/home/u"), wanted) << '"' << typed << '"';
}

TEST(PanelChoicesTest, ListsHoldTheirItemsInIndexOrder) {
  EXPECT_EQ(FrequencyItems().size(), 10u);
  EXPECT_EQ(ChannelItems().size(), 6u);
  EXPECT_EQ(QualityItems().size(), 10u);
  // The 47 presets hold 18 CBR items (0 to 17), then 18 ABR items (18 to 35), then 11 VBR quality
  // levels (36 to 46).
  ASSERT_EQ(PresetItems().size(), 47u);
  EXPECT_EQ(PresetItems()[0], " CBR   8 kbps");
  EXPECT_EQ(PresetItems()[11], " CBR 128 kbps");
  EXPECT_EQ(PresetItems()[18], " ABR   8 kbps");
  EXPECT_EQ(PresetItems()[35], " ABR 320 kbps");
  EXPECT_EQ(PresetItems()[36], " VBR Quality  0  245 kbps (Best)");
  EXPECT_EQ(PresetItems()[46], " VBR Quality 10  45 kbps");
  EXPECT_EQ(AfterDoneItems().size(), 9u);
  EXPECT_EQ(PriorityItems().size(), 6u);
}

// There are 17 items: the automatic item followed by counts 1 to 16. Counts above the given core
// count are marked, and the automatic figure is capped at 4, as the call with 16 shows.
TEST(PanelChoicesTest, ConcurrencyItemsMarkWhatIsNotRecommended) {
  const std::vector<std::string> items = ConcurrencyItems(4);
  ASSERT_EQ(items.size(), 17u);
  EXPECT_EQ(items[0], " Automatic ( 4, Recommeded )");
  EXPECT_EQ(items[4], "  4 ");
  EXPECT_EQ(items[6], "  6 ( Not Recommended )");
  EXPECT_EQ(items[10], " 10 ( Not Recommended )");
  EXPECT_EQ(ConcurrencyItems(2)[0], " Automatic ( 2, Recommeded )");
  EXPECT_EQ(ConcurrencyItems(2)[3], "  3 ( Not Recommended )");
  EXPECT_EQ(ConcurrencyItems(16)[0], " Automatic ( 4, Recommeded )");
}

// Each beep item stands for a number of seconds in `kBeepSeconds`; a value absent from that table,
// such as 7 or -1, maps to item 0.
TEST(PanelChoicesTest, BeepItemsStoreSecondsAndUnknownValuesShowTheFirst) {
  ASSERT_EQ(BeepItems().size(), kBeepSeconds.size());
  EXPECT_EQ(BeepItemForSeconds(0), 0);
  EXPECT_EQ(BeepItemForSeconds(15), 7);
  EXPECT_EQ(BeepItemForSeconds(60), 12);
  EXPECT_EQ(BeepItemForSeconds(7), 0);
  EXPECT_EQ(BeepItemForSeconds(-1), 0);
}

}  // namespace
}  // namespace sundrel
