// The automatic threshold from the command line: info --levels shows the histogram and the
// threshold, and cut --threshold-db auto cuts with the same one.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>

#include "tests/cli/cli_test_support.h"
#include "tests/support/level_albums.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

// Returns the text of the first capture group in the first match of `pattern`, or nullopt when
// nothing matches; each pattern passed here has exactly one group, and the tests compare only that
// group's text.
std::optional<std::string> Find(const std::string& text, const std::string& pattern) {
  std::smatch m;
  if (!std::regex_search(text, m, std::regex(pattern)))
    return std::nullopt;
  return m[1].str();
}

TEST(CliLevels, InfoLevelsShowsTheThresholdTheAutomaticCutUses) {
  CliSandbox box;
  const fs::path album = CopyInto(HumAlbum(), box / "in", "live.mp3");

  ProcessResult result = box.Run({"info", "--levels", album.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The group takes the threshold with one decimal, such as "-42.5", and that same text must then
  // appear beside the histogram's marker and in the cut's message, so all three outputs have to
  // format it alike.
  const std::optional<std::string> shown =
      Find(result.out, "threshold DbAuto would choose: (-[0-9]+\\.[0-9]) dB \\(quiet passages");
  ASSERT_TRUE(shown) << result.out;
  EXPECT_TRUE(Contains(result.out, "<- threshold " + *shown + " dB")) << result.out;

  result = box.Run({"info", "--levels", "--json", album.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::optional<std::string> json = Find(result.out, "\"thresholdDb\":(-?[0-9.]+)");
  ASSERT_TRUE(json) << result.out;
  // Comparing as doubles lets the JSON print the value differently, e.g. "-42.50" against "-42.5",
  // while still requiring the very same number.
  EXPECT_DOUBLE_EQ(std::stod(*json), std::stod(*shown));
  EXPECT_TRUE(Contains(result.out, "\"histogram\":[{\"db\":")) << result.out;

  result = box.Run({"cut", "--threshold-db", "auto", "--save", "--out-dir", (box / "out").string(),
                    album.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The cut prints its chosen threshold on stderr; matching the text shown by info ties both
  // commands to one threshold.
  EXPECT_TRUE(Contains(result.err, "Threshold chosen: " + *shown + " dB.")) << result.err;
  std::size_t pieces = 0;
  // Every entry in the output folder is counted, so any stray file would fail the count as surely
  // as a missed or extra cut.
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(box / "out"))
    ++pieces;
  EXPECT_EQ(pieces, static_cast<std::size_t>(kAlbumTracks));
  result = box.Run({"settings", "--get", "DbAuto"});
  // --save on the cut stored DbAuto=1, and this separate run reads it back from the sandbox's
  // settings.
  EXPECT_EQ(result.out, "1\n");
}

TEST(CliLevels, ContinuousMusicNamesItsQuietestStretchAndIsNotCut) {
  CliSandbox box;
  const fs::path music = CopyInto(ContinuousMusic(), box / "in", "music.mp3");

  ProcessResult result = box.Run({"info", "--levels", "--json", music.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // For continuous music no threshold is chosen, and the JSON says so with null rather than
  // omitting the key.
  EXPECT_TRUE(Contains(result.out, "\"thresholdDb\":null")) << result.out;
  result = box.Run({"info", "--levels", music.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The cut names the same stretch, at the same position counted from the first audio frame.
  const std::optional<std::string> quietest =
      Find(result.out, "the quietest 2\\.0 s start at ([0-9:.]+ at -[0-9.]+ dB)");
  ASSERT_TRUE(quietest) << result.out;

  result = box.Run(
      {"cut", "--threshold-db", "auto", "--out-dir", (box / "out").string(), music.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(Contains(result.err, "no quiet passages apart from the music")) << result.err;
  EXPECT_TRUE(Contains(result.err, "The quietest 2.0 s start at " + *quietest + ".")) << result.err;
  // Passes whether the folder was never created or was left empty: a refused cut writes no pieces.
  EXPECT_FALSE(fs::exists(box / "out") && !fs::is_empty(box / "out"));

  result =
      box.Run({"cut", "--mode", "amplitude", "--out-dir", (box / "out").string(), music.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // With no threshold option the refusal names -25.0 dB and 2.0 s, and it still reports where the
  // quietest stretch starts.
  EXPECT_TRUE(Contains(result.err,
                       "No passage below -25.0 dB lasting 2.0 s. The quietest 2.0 s "
                       "start at "))
      << result.err;
}

}  // namespace
}  // namespace sundrel::test
