// sundrel-cli and the settings folder: what is read, and that nothing is written unless the
// command line asks for it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

std::string FileText(const fs::path& file) {
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  return std::string(bytes.begin(), bytes.end());
}

// Number of planned lines (not comments) in a dry run's output.
std::size_t PlannedCount(const std::string& out) {
  std::size_t count = 0;
  for (const std::string& line : Lines(out))
    count += !line.empty() && line[0] != '#';
  return count;
}

TEST(CliSettings, SetGetListAndResetWorkOnConfigIni) {
  CliSandbox box;
  const fs::path config = box.configFolder() / "Config.ini";
  ProcessResult result = box.Run({"settings", "--get", "Mode"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.out, "0\n");
  EXPECT_FALSE(fs::exists(box.configFolder()));  // reading creates nothing

  // A value out of range is refused, naming the range ("Count" 2 to 10000).
  result = box.Run({"settings", "--set", "count=99999"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "\"Count\" takes a value from 2 to 10000")) << result.err;
  EXPECT_FALSE(fs::exists(config));
  result = box.Run(
      {"settings", "--set", "Mode=2", "--set", "count=10000", "--set", "JoiDefName=Mix Tape"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(fs::exists(config));
  const std::string text = FileText(config);
  EXPECT_TRUE(Contains(text, "Mode=2")) << text;
  EXPECT_TRUE(Contains(text, "Count=10000")) << text;

  result = box.Run({"settings", "--get", "Mode", "--get", "Count", "--get", "JoiDefName"});
  EXPECT_EQ(result.out, "2\n10000\nMix Tape\n");
  result = box.Run({"settings", "--list"});
  // Each section once.
  for (const char* header : {"[OUTPUT]\n", "[TASK]\n", "[MISC]\n", "[MP3]\n"})
    EXPECT_EQ(result.out.find(header), result.out.rfind(header)) << header;
  for (const char* line : {"[OUTPUT]\n", "[TASK]\n", "[MISC]\n", "[MP3]\n", "\nMode=2\n",
                           "\nCount=10000\n", "\nJoiMode=1\n"})
    EXPECT_TRUE(Contains(result.out, line)) << line;

  result = box.Run({"settings", "--get", "Lenght"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "close keys: Length")) << result.err;
  result = box.Run({"settings", "--set", "Mode=fast"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(FileText(config), "Mode=2"));  // a refused value changes nothing

  result = box.Run({"settings", "--reset"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(fs::exists(config));
  EXPECT_EQ(box.Run({"settings", "--get", "Mode"}).out, "0\n");
}

TEST(CliSettings, OutputsGoBesideTheirSourcesUntilAFolderIsChosen) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  const fs::path config = box.configFolder() / "Config.ini";
  const std::string firstPiece = "tone Section 001 of 003.mp3";
  const auto cut = [&] { return box.Run({"cut", "--length", "2", source.string()}); };

  // Saving another setting chooses no folder: none is written, and cuts stay beside their
  // sources, as the listing says.
  ProcessResult result = box.Run({"settings", "--set", "DigWidth=3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* key : {"CutDesDir=", "CutSameAsSrc=", "JoiDesDir="})
    EXPECT_FALSE(Contains(FileText(config), key)) << key;
  result = box.Run({"settings", "--list"});
  EXPECT_TRUE(Contains(result.out, "\nCutSameAsSrc=1\n")) << result.out;
  result = cut();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(box / "src" / firstPiece));
  EXPECT_FALSE(fs::exists(box.home() / firstPiece));

  // A folder once chosen is where they go.
  const fs::path chosen = box / "chosen";
  result = box.Run({"settings", "--set", "CutDesDir=" + chosen.string() + "/"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(box.Run({"settings", "--list"}).out, "\nCutSameAsSrc=0\n"));
  result = cut();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(chosen / firstPiece));
  // And beside the source again when that is chosen.
  result = box.Run({"settings", "--set", "CutSameAsSrc=1"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  fs::remove(box / "src" / firstPiece);
  ASSERT_EQ(cut().exitCode, 0);
  EXPECT_TRUE(fs::exists(box / "src" / firstPiece));
}

TEST(CliSettings, JobsReadConfigIniAndWriteItOnlyWithSave) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  const fs::path folder = box / "custom";
  const fs::path config = folder / "Config.ini";
  const std::vector<std::string> countThree = {"--mode", "count", "--count",
                                               "3",      "--set", "OvrDur=1"};
  const auto dryCut = [&](std::vector<std::string> front, std::vector<std::string> options) {
    front.insert(front.end(), {"cut", "--dry-run"});
    front.insert(front.end(), options.begin(), options.end());
    front.insert(front.end(), {"--out-dir", (box / "out").string(), source.string()});
    return box.Run(front);
  };

  // --set alone changes this run only: the folder is never created.
  ProcessResult result = dryCut({"--config-dir", folder.string()}, countThree);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(PlannedCount(result.out), 3u);
  EXPECT_FALSE(fs::exists(folder));

  std::vector<std::string> saving = countThree;
  saving.push_back("--save");
  // A dry run writes nothing, not even with --save; a real run saves.
  result = dryCut({"--config-dir", folder.string()}, saving);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(fs::exists(folder));
  std::vector<std::string> run = {"--config-dir", folder.string(), "cut"};
  run.insert(run.end(), saving.begin(), saving.end());
  run.insert(run.end(), {"--out-dir", (box / "saved").string(), source.string()});
  result = box.Run(run);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(fs::exists(config));
  EXPECT_TRUE(Contains(FileText(config), "Count=3"));
  EXPECT_FALSE(fs::exists(box.configFolder()));  // the default folder stays untouched

  // The saved settings apply to the next run; --no-config ignores them.
  result = dryCut({"--config-dir", folder.string()}, {});
  EXPECT_EQ(PlannedCount(result.out), 3u) << result.out;
  result = dryCut({"--config-dir", folder.string(), "--no-config"}, {});
  ASSERT_EQ(PlannedCount(result.out), 1u) << result.out;
  EXPECT_TRUE(Contains(result.out, "\tcut-split\t"));
  EXPECT_EQ(FileText(config).find("Count=3") != std::string::npos, true);

  // A pattern given with --save joins the saved pattern list and stays selected.
  result = box.Run({"--config-dir", folder.string(), "cut", "--pattern", "Piece [Section Number]",
                    "--save", "--out-dir", (box / "saved").string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(folder / "Cutter Pattern.ini"));
  result = dryCut({"--config-dir", folder.string()}, {});
  EXPECT_TRUE(Contains(result.out, (box / "out").string() + "/Piece 001.mp3")) << result.out;
}

}  // namespace
}  // namespace sundrel::test
