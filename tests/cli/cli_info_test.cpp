// sundrel-cli info, help and the usage errors, run as a black box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

// Counts the matches of part in text, overlapping ones included, since each new search starts one
// character after the last match: Count("aaa", "aa") gives 2.
std::size_t Count(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

// The six-second tone is encoded with lame's tag options, so the record carries the tags as lame
// wrote them; the title holds double quotes to check that they come back escaped.
TEST(CliInfo, JsonGivesTheStreamPropertiesAndTags) {
  CliSandbox box;
  const auto tagged = CopyInto(
      TaggedTone("cli_tagged.mp3", {"--ta", "The Artist", "--tt", "Say \"Hi\"", "--tl", "Album",
                                    "--ty", "2024", "--tn", "3/12", "--tg", "Rock"}),
      box / "in", "tagged.mp3");
  const ProcessResult result = box.Run({"info", "--json", tagged.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::string& json = result.out;
  // The whole output is one JSON array, ending in a newline.
  EXPECT_EQ(json.front(), '[');
  EXPECT_EQ(json.substr(json.size() - 2), "]\n");
  // "track" keeps the text 3/12 and is also split into trackNumber 3 and trackTotal 12; Frequency,
  // Channel, Duration and Type hold the formatted display texts, Type with two spaces between its
  // parts.
  for (const char* member : {"\"fullPath\":\"",
                             "\"name\":\"tagged.mp3\"",
                             "\"unreadable\":false",
                             "\"mpegVersion\":1",
                             "\"layer\":3",
                             "\"bitrateMode\":1",
                             "\"samplesPerFrame\":1152",
                             "\"sampleRate\":44100",
                             "\"channels\":2",
                             "\"artist\":\"The Artist\"",
                             "\"title\":\"Say \\\"Hi\\\"\"",
                             "\"album\":\"Album\"",
                             "\"date\":\"2024\"",
                             "\"track\":\"3/12\"",
                             "\"trackNumber\":3",
                             "\"trackTotal\":12",
                             "\"genre\":\"Rock\"",
                             "\"isCueTrack\":false",
                             "\"Frequency\":\"44100 Hz\"",
                             "\"Channel\":\"2 (Stereo)\"",
                             "\"Duration\":\"00:00:06\"",
                             "\"Type\":\"MPEG-1  Layer III  CBR\""})
    EXPECT_TRUE(Contains(json, member)) << member << "\n" << json;
  // fullPath holds the path exactly as it was passed on the command line.
  EXPECT_TRUE(Contains(json, "\"fullPath\":\"" + tagged.string() + "\""));
}

// All four fixtures go to one info run, and each file's record is then found among the output
// lines by its name, so the check relies on one record per line.
TEST(CliInfo, EveryFixtureKindShowsItsFormat) {
  struct Case {
    Fixture fixture;
    const char* file;
    std::vector<std::string> members;
  };
  const std::vector<Case> cases = {
      {Fixture::kMpeg2L3Cbr64Mono,
       "mono.mp3",
       {"\"mpegVersion\":2", "\"layer\":3", "\"sampleRate\":22050", "\"channels\":1",
        "\"samplesPerFrame\":576"}},
      {Fixture::kMpeg25L3Cbr32Mono,
       "low.mp3",
       {"\"mpegVersion\":3", "\"sampleRate\":11025", "\"channels\":1"}},
      {Fixture::kMpeg1L2Stereo,
       "layer2.mp2",
       {"\"mpegVersion\":1", "\"layer\":2", "\"sampleRate\":44100", "\"channels\":2",
        "\"bitrate\":192"}},
      {Fixture::kMpeg1L3VbrStereo, "vbr.mp3", {"\"bitrateMode\":2", "\"channels\":2"}},
  };
  CliSandbox box;
  std::vector<std::string> args = {"info", "--json"};
  for (const Case& c : cases)
    args.push_back(CopyInto(GetFixture(c.fixture), box / "in", c.file).string());
  const ProcessResult result = box.Run(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> lines = Lines(result.out);
  // One fullPath per input: no file was dropped or listed twice.
  EXPECT_EQ(Count(result.out, "\"fullPath\""), cases.size());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    const auto line = std::find_if(lines.begin(), lines.end(), [&](const std::string& l) {
      return Contains(l, std::string("\"name\":\"") + c.file + "\"");
    });
    ASSERT_NE(line, lines.end());
    for (const std::string& member : c.members)
      EXPECT_TRUE(Contains(*line, member)) << member << "\n" << *line;
  }
}

// a.mp3 (artist Beta) lies at the top of the folder and b.mp3 (artist Alpha) one folder down, so
// the pair shows both the -r switch and the sort order.
TEST(CliInfo, TableHasTheListColumnsAndSortsAsAsked) {
  CliSandbox box;
  CopyInto(TaggedTone("cli_artist_beta.mp3", {"--ta", "Beta"}), box / "in", "a.mp3");
  CopyInto(TaggedTone("cli_artist_alpha.mp3", {"--ta", "Alpha"}), box / "in" / "sub", "b.mp3");
  // Without -r the subfolder stays out.
  ProcessResult result = box.Run({"info", (box / "in").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> lines = Lines(result.out);
  // The header and the single top-level file; the header splits into 18 fields, with Name first
  // and Size(MB) as field 12.
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Fields(lines[0]).size(), 18u);
  EXPECT_EQ(Fields(lines[0])[0], "Name");
  EXPECT_EQ(Fields(lines[0])[12], "Size(MB)");
  // The file count goes to stderr, which keeps stdout to the table alone.
  EXPECT_TRUE(Contains(result.err, "1 file(s)"));

  // With -r both files are listed, and sorting by artist puts Alpha (b.mp3 in sub) first although
  // it lies deeper; field 4 of a row holds the artist.
  result = box.Run({"info", "-r", "--sort", "artist", (box / "in").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Fields(lines[1])[4], "Alpha");
  EXPECT_EQ(Fields(lines[2])[4], "Beta");
  // artist:desc reverses that order, so Beta leads.
  result = box.Run({"info", "-r", "--sort", "artist:desc", (box / "in").string()});
  lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(Fields(lines[1])[4], "Beta");
}

// The sheet names album.wav and bonus.wav, and neither exists; only album.mp3 lies beside it.
// Track 1 is read from the mp3, and track 2 has no file to stand in, so it is dropped.
TEST(CliInfo, ACueSheetSaysWhichFileStandsInForTheOneItNames) {
  CliSandbox box;
  CopyInto(SixSecondTone(), box / "in", "album.mp3");
  // The lines end in CRLF.
  const std::string sheet =
      "FILE \"album.wav\" WAVE\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
      "FILE \"bonus.wav\" WAVE\r\n  TRACK 02 AUDIO\r\n    INDEX 01 00:00:00\r\n";
  WriteFileBytes(box / "in" / "album.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  const ProcessResult result = box.Run({"info", (box / "in" / "album.cue").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Lines(result.out).size(), 2u) << result.out;  // the header and track 1
  const std::string sheetPath = (box / "in" / "album.cue").string();
  // The substitution is reported on stderr with the sheet, the missing file and the file read in
  // its place.
  EXPECT_TRUE(Contains(result.err, sheetPath + ": " + (box / "in" / "album.wav").string() +
                                       " not found; its tracks are read from " +
                                       (box / "in" / "album.mp3").string()))
      << result.err;
  EXPECT_TRUE(Contains(result.err, sheetPath + ": " + (box / "in" / "bonus.wav").string() +
                                       " not found; its tracks are skipped"))
      << result.err;
}

// Status 2 is for what the argument parser rejects and 1 is for a failure once the command runs;
// every status-2 case must also point to --help.
TEST(CliExitStatus, UsageErrorsAreTwoAndFailuresOne) {
  CliSandbox box;
  const std::string tone = CopyInto(SixSecondTone(), box / "in", "t.mp3").string();
  struct Case {
    std::vector<std::string> args;
    int status;
    std::string errPart;
  };
  // An empty errPart is contained in any stderr, so the one-file join checks only its status.
  // --set values are checked against the key: a misspelt key gets its close match, Count needs an
  // integer and JoiMode a value from 0 to 2.
  const std::vector<Case> cases = {
      {{}, 2, "missing COMMAND"},
      {{"cut"}, 2, "missing PATH"},
      {{"cut", "--frobnicate", tone}, 2, "unknown option --frobnicate"},
      {{"cut", "--set", "Lenght=5000", tone}, 2, "unknown setting \"Lenght\"; close keys: Length"},
      {{"cut", "--set", "Count=many", tone}, 2, "\"Count\" takes an integer"},
      {{"cut", "--length", "soon", tone}, 2, "invalid value \"soon\" for --length"},
      {{"info", (box / "nowhere.mp3").string()}, 1, "no such file or folder"},
      {{"info", (box / "in" / "..").string() + "/home"}, 1, "no audio file was loaded"},
      {{"join", tone}, 1, ""},  // one file is no join
      {{"join", "--set", "JoiMode=5", tone, tone}, 2, "\"JoiMode\" takes a value from 0 to 2"},
      {{"cut", "--length", "00:00:00", tone}, 2, "invalid value \"00:00:00\" for --length"},
      {{"cut", "--length", "00:00:00.500", tone}, 2, "invalid value \"00:00:00.500\" for --length"},
      // The same length read as a key is the job's to refuse.
      {{"cut", "--set", "Length=500", tone},
       1,
       "Invalid Parameters: InvalidTime Time Length, Please Enter One between 00:00:01.000 and "
       "23:59:59.999!"},
  };
  for (const Case& c : cases) {
    // The arguments, joined into one trace line, name the failing case.
    std::string shown;
    for (const std::string& arg : c.args)
      shown += arg + " ";
    SCOPED_TRACE(shown);
    const ProcessResult result = box.Run(c.args);
    EXPECT_EQ(result.exitCode, c.status) << result.err;
    EXPECT_TRUE(Contains(result.err, c.errPart)) << result.err;
    if (c.status == 2) {
      EXPECT_TRUE(Contains(result.err, "--help' for more information")) << result.err;
    }
  }
}

// Each command's help must list its own options as well as the global --quiet.
TEST(CliHelp, EveryCommandPrintsItsOptions) {
  CliSandbox box;
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"info", {"--recursive", "--sort", "--json", "--set"}},
      {"cut", {"--dry-run", "--playlist", "--mode", "--length", "--out-dir", "--pattern"}},
      {"cut-section", {"--section", "--track", "--dry-run"}},
      {"join", {"--output", "--join-mode", "--silence", "--dry-run"}},
      {"join-groups", {"--group-by", "--join-mode", "--dry-run"}},
      {"settings", {"--list", "--get", "--set", "--reset"}},
  };
  for (const auto& [command, options] : cases) {
    SCOPED_TRACE(command);
    const ProcessResult result = box.Run({command, "--help"});
    EXPECT_EQ(result.exitCode, 0);
    for (const std::string& option : options)
      EXPECT_TRUE(Contains(result.out, option)) << option;
    EXPECT_TRUE(Contains(result.out, "--quiet"));
  }
  const ProcessResult general = box.Run({"--help"});
  EXPECT_EQ(general.exitCode, 0);
  // The general help lists each command indented by two spaces and followed by a space, so "  cut
  // " is not matched by the cut-section line.
  for (const char* command : {"info", "cut", "cut-section", "join", "join-groups", "settings"})
    EXPECT_TRUE(Contains(general.out, std::string("  ") + command + " ")) << command;
  const ProcessResult version = box.Run({"--version"});
  EXPECT_EQ(version.exitCode, 0);
  // --version prints the program's name followed by a space.
  EXPECT_TRUE(Contains(version.out, "sundrel-cli "));
}

}  // namespace
}  // namespace sundrel::test
