// The smaller parts of the command line: its prompts port, the close-key suggestions and
// the lines of the terminal display.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "app/jobs/settings_keys.h"
#include "cli/cli_prompts.h"
#include "cli/key_suggestions.h"
#include "cli/progress_lines.h"
#include "tests/support/fixtures.h"

namespace sundrel::cli {
namespace {

// Messages are written to the given stream as "sundrel-cli: caption: text", with CRLF turned into
// LF; MessageLine with an empty caption drops the prefix and turns a lone CR into LF as well.
TEST(CliPrompts, MessagesBecomeCaptionLinesAndQuestionsGetSafeAnswers) {
  std::ostringstream err;
  CCliPrompts prompts(err);
  prompts.ShowMessage("Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched Layer.", "Error",
                      MessageIcon::kError);
  EXPECT_EQ(err.str(),
            "sundrel-cli: Error: Can NOT Perform a Lossless Joining Task!\n\nMismatched Layer.\n");
  EXPECT_EQ(MessageLine("", "a\rb"), "a\nb");

  err.str("");
  // With no answers set, a yes/no question is answered No, and the answer is printed after the
  // question.
  EXPECT_FALSE(prompts.AskYesNo("Reset ALL Options, Are You Sure?", "Sundrel"));
  EXPECT_EQ(err.str(), "sundrel-cli: Reset ALL Options, Are You Sure? No\n");
  // The first value of the pair answers yes/no questions, as the following check shows; the second
  // is left empty.
  prompts.SetAnswers({true, std::nullopt});
  EXPECT_TRUE(prompts.AskYesNo("Sure?", "Sundrel"));
  // Every prompt shown is counted, the message included: one message and two questions make 3.
  EXPECT_EQ(prompts.shownCount(), 3);
}

TEST(CliPrompts, SaveQuestionsTakeTheOptionOrAFreeProposedFile) {
  test::TempDir dir;
  std::ostringstream err;
  CCliPrompts prompts(err);
  SaveFileRequest request;
  request.initialPath = (dir / "Untitled Playlist").string();
  request.defaultExtension = "m3u";
  // The proposed file, with the default extension, while no such file exists...
  EXPECT_EQ(prompts.AskSaveFile(request), (dir / "Untitled Playlist.m3u").string());
  // ...and no file once it does: nothing is replaced without being asked for.
  test::WriteFileBytes(dir / "Untitled Playlist.m3u", {'x'});
  EXPECT_EQ(prompts.AskSaveFile(request), std::nullopt);
  // The refusal is explained on the error stream rather than left silent.
  EXPECT_NE(err.str().find("exists"), std::string::npos);

  // A given answer gains the default extension only when its file name has none; a dot in a folder
  // name, as in "v1.2", does not count.
  const std::vector<std::pair<std::string, std::string>> answers = {
      {"/music/list", "/music/list.m3u"},
      {"/music/list.txt", "/music/list.txt"},
      {"/music/v1.2/list", "/music/v1.2/list.m3u"},
  };
  for (const auto& [given, expected] : answers) {
    prompts.SetAnswers({false, given});
    EXPECT_EQ(prompts.AskSaveFile(request), expected);
  }
}

// Suggestions ignore case, allow a swap of letters and may match a key's end, as "DESDIR" finding
// CutDesDir shows; at most five are returned, the closest first, each of them a real setting key.
TEST(KeySuggestions, CloseKeysComeFirstAndFarOnesNotAtAll) {
  struct Case {
    const char* typed;
    const char* expectedFirst;
  };
  const std::vector<Case> cases = {
      {"Mod", "Mode"},
      {"mdoe", "Mode"},
      {"Lenght", "Length"},
      {"CutDesDri", "CutDesDir"},
      {"joisillength", "JoiSilLen"},
      {"DESDIR", "CutDesDir"},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> close = CloseSettingKeys(c.typed);
    ASSERT_FALSE(close.empty()) << c.typed;
    EXPECT_EQ(close.front(), c.expectedFirst) << c.typed;
    EXPECT_LE(close.size(), 5u);
    for (const std::string& key : close)
      EXPECT_NE(FindSettingKey(key), nullptr) << key;
  }
  // A typed key far from every real key gets no suggestion at all, and the message then points to
  // settings --list.
  EXPECT_TRUE(CloseSettingKeys("qqqqqqqqqqqq").empty());
  EXPECT_EQ(EditDistance("abcd", "abdc"), 1u);  // a swap of neighbours counts once
  EXPECT_EQ(EditDistance("Mode", "mode"), 0u);
  EXPECT_NE(UnknownSettingMessage("Lenght").find("unknown setting \"Lenght\"; close keys: Length"),
            std::string::npos);
  EXPECT_NE(UnknownSettingMessage("qqqqqqqqqqqq").find("settings --list"), std::string::npos);
}

// Width is counted in UTF-8 characters, not bytes: three two-byte characters cut to width 2 keep 4
// bytes, and the four-byte character after "a" takes one column.
TEST(ProgressLines, LinesFitTheTerminalWithoutSplittingCharacters) {
  EXPECT_EQ(FitToWidth("abcdef", 4), "abcd");
  EXPECT_EQ(FitToWidth("ab", 4), "ab");
  EXPECT_EQ(FitToWidth("\xC3\xA9\xC3\xA9\xC3\xA9", 2), "\xC3\xA9\xC3\xA9");
  EXPECT_EQ(FitToWidth("a\xF0\x9F\x8E\xB5"
                       "b",
                       2),
            "a\xF0\x9F\x8E\xB5");
  EXPECT_EQ(FitToWidth("ab\xE2\x82", 3), "ab\xE2\x82");  // a cut sequence is not read past

  // The bar is filled in proportion to the position over kRowBarMax, with positions below 0 or
  // above the maximum held at the ends.
  EXPECT_EQ(ProgressBar(0, 4), "[----]");
  EXPECT_EQ(ProgressBar(5000, 4), "[##--]");
  EXPECT_EQ(ProgressBar(kRowBarMax, 4), "[####]");
  EXPECT_EQ(ProgressBar(-3, 4), "[----]");
  EXPECT_EQ(ProgressBar(kRowBarMax * 2, 4), "[####]");

  JobRow row;
  row.status = "  Cutting";
  row.progress = "45.67%";
  row.barPosition = 4567;
  row.speed = " 12.50x";
  row.elapsed = "00:00:05";
  row.eta = "00:00:06";
  row.destination = "/music/out/tone Section 001 of 004.mp3";
  row.icon = RowIcon::kRunning;
  // At width 200 the line holds a 20-cell bar, 9 cells filled for 4567, and the destination's file
  // name without its folder; at width 30 it comes to exactly 30 characters.
  const std::string line = TaskLine(row, 200);
  for (const char* part : {"Cutting", "[#########-----------]", "45.67%", "12.50x", "00:00:05",
                           "ETA 00:00:06", "tone Section 001 of 004.mp3"})
    EXPECT_NE(line.find(part), std::string::npos) << part << " in " << line;
  EXPECT_EQ(line.find("/music/out"), std::string::npos);
  EXPECT_EQ(TaskLine(row, 30).size(), 30u);
  // Whether a row counts as active follows its icon: running is active and done is not.
  EXPECT_TRUE(RowIsActive(row));
  row.icon = RowIcon::kDone;
  EXPECT_FALSE(RowIsActive(row));

  OverallFigures overall;
  overall.done = "45.00%";
  overall.speed = " 3.00x";
  // Leading spaces of the speed are dropped, elapsed and ETA show zero when unset, and the spaces
  // after the last ';' of the counts are trimmed from the end.
  const std::string total = OverallLine(overall, "Cutting: 2;   Done: 1;   ", 200);
  EXPECT_EQ(total,
            "Done: 45.00%  Speed: 3.00x  Elapsed: 00:00:00  ETA: 00:00:00  Cutting: 2;   Done: 1;");
}

}  // namespace
}  // namespace sundrel::cli
