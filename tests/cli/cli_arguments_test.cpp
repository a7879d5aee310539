// What the command line makes of its arguments: the order of the PATHs, values refused as
// usage errors, and where outputs go without any settings file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

// The Name column of an info listing, header left out.
std::vector<std::string> Names(const std::string& out) {
  std::vector<std::string> names;
  for (const std::string& line : Lines(out)) {
    const std::string name = Fields(line)[0];
    if (!line.empty() && name != "Name")
      names.push_back(name);
  }
  return names;
}

TEST(CliArguments, PathsKeepTheirOrderUnlessSorted) {
  CliSandbox box;
  for (const char* name : {"a.mp3", "b.mp3", "c.mp3"})
    CopyInto(SixSecondTone(), box / "src", name);
  CopyInto(SixSecondTone(), box / "dir", "y.mp3");
  CopyInto(SixSecondTone(), box / "dir", "x.mp3");
  const std::string src = (box / "src").string();
  // Files and a folder are given interleaved: b, the folder, c, a. The folder's y and x were
  // copied in that order, so the expected b, x, y, c, a shows them sorted by name.
  ProcessResult result =
      box.Run({"info", src + "/b.mp3", (box / "dir").string(), src + "/c.mp3", src + "/a.mp3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A folder's files come by name, in the folder's place.
  EXPECT_EQ(Names(result.out),
            (std::vector<std::string>{"b.mp3", "x.mp3", "y.mp3", "c.mp3", "a.mp3"}));
  // --sort name reorders the PATHs as given, here b, c, a into a, b, c.
  result = box.Run({"info", "--sort", "name", src + "/b.mp3", src + "/c.mp3", src + "/a.mp3"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(Names(result.out), (std::vector<std::string>{"a.mp3", "b.mp3", "c.mp3"}));
}

TEST(CliArguments, OutOfRangeValuesAreUsageErrorsNamingOptionAndRange) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  struct Case {
    std::vector<std::string> args;
    std::string message;
  };
  // Each value lies one step outside its option's range; the last is a --set key, which has its
  // own wording.
  const Case cases[] = {
      {{"join", "--silence", "-3"}, "--silence (expected a number from 0 to 3599)"},
      {{"cut", "--size", "0"}, "--size (expected a number from 0.001 to 4096)"},
      {{"cut", "--count", "1"}, "--count (expected a number from 2 to 10000)"},
      {{"cut", "--set", "Mode=9"}, "\"Mode\" takes a value from 0 to 4, not \"9\""},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = c.args;
    // A dry run and a real source are added, so only the bad value can make the run fail.
    args.push_back("--dry-run");
    args.push_back(source.string());
    const ProcessResult result = box.Run(args);
    // Exit 2 marks a usage error. The message goes to stderr and nothing reaches stdout.
    EXPECT_EQ(result.exitCode, 2) << c.args[1] << "\n" << result.err;
    EXPECT_TRUE(Contains(result.err, c.message)) << result.err;
    EXPECT_TRUE(result.out.empty()) << result.out;
  }
  // A settings file keeps its clamping: Count=1 there is read as 2.
  fs::create_directories(box.configFolder());
  // Count=1 lies below the --count minimum of 2, yet the cut below still exits 0.
  const std::string ini = "[OUTPUT]\r\nCount=1\r\nMode=1\r\n";
  WriteFileBytes(box.configFolder() / "Config.ini",
                 std::vector<std::uint8_t>(ini.begin(), ini.end()));
  // No --count is given, so the count comes only from the file.
  const ProcessResult result = box.Run({"cut", "--dry-run", source.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
}

TEST(CliArguments, WithoutConfigIniCutsGoBesideTheSourceAndJoinsHere) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  // A 20 s tone cut at 10 s gives two pieces, "Section 001 of 002" and "002 of 002", written next
  // to tone.mp3. No "tone (2).mp3" may appear beside them.
  ProcessResult result = box.Run({"cut", "--length", "10", source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Beside the source, named by the default pattern as anywhere else. The closing line names
  // the last file written.
  const fs::path piece = box / "src" / "tone Section 001 of 002.mp3";
  const fs::path last = box / "src" / "tone Section 002 of 002.mp3";
  EXPECT_TRUE(fs::exists(piece));
  EXPECT_TRUE(fs::exists(last));
  EXPECT_FALSE(fs::exists(box / "src" / "tone (2).mp3"));
  EXPECT_TRUE(Contains(result.err, "status: OK, no errors occurred. -> " + last.string()))
      << result.err;

  // A join goes into the current folder; -o DIR/ and -o DIR name folders, the default name
  // inside them, never a hidden ".mp3".
  const std::vector<std::string> pieces = {piece.string(), last.string()};
  // Joins the two cut pieces with the given options, running the program with the sandbox as its
  // current folder.
  const auto join = [&](std::vector<std::string> args) {
    args.insert(args.begin(), "join");
    args.insert(args.end(), pieces.begin(), pieces.end());
    // Run from the sandbox's folder: the shell changes into it and becomes the program.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                     box.path().string()};
    // The sandbox path is $0 to the script, so "$@" holds only the program's own argv.
    for (const std::string& arg : CliSandbox::Argv(args))
      argv.push_back(arg);
    return RunProcess(argv, box.environment());
  };
  // With no -o, the default name Untitled.mp3 lands in the current folder, and the status line
  // gives its full path.
  result = join({});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(fs::exists(box / "Untitled.mp3"));
  EXPECT_TRUE(Contains(result.err, "-> " + (box / "Untitled.mp3").string())) << result.err;
  fs::create_directories(box / "existing");
  // "new/" does not exist yet, and only its trailing slash marks it as a folder. "existing" has no
  // slash but is already a folder. Both must end up holding Untitled.mp3.
  for (const std::string& folder : {(box / "new").string() + "/", (box / "existing").string()}) {
    result = join({"-o", folder});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(fs::path(folder) / "Untitled.mp3")) << folder;
    EXPECT_FALSE(fs::exists(fs::path(folder) / ".mp3")) << folder;
  }
}

TEST(CliArguments, AnOptionOfOneModeSelectsIt) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  // Config.ini's mode is the time mode; --count alone cuts three equal pieces, not one copy.
  ProcessResult result = box.Run({"settings", "--set", "Mode=0"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // A 6 s tone is cut into three equal pieces; the first and last names, 001 and 003 of 003, are
  // checked.
  result = box.Run({"cut", "--count", "3", "--out-dir", (box / "out").string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* name : {"tone Section 001 of 003.mp3", "tone Section 003 of 003.mp3"})
    EXPECT_TRUE(fs::exists(box / "out" / name)) << name;
  // One that contradicts the mode given is a usage error naming both.
  result = box.Run({"cut", "--mode", "size", "--count", "3", "--out-dir", (box / "out2").string(),
                    source.string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "--count belongs to --mode count, not to --mode size"))
      << result.err;
  // A zero length is refused as a usage error too. The refusal comes before any output folder is
  // made, so out2 stays absent after both failed runs.
  result = box.Run(
      {"cut", "--length", "00:00:00", "--out-dir", (box / "out2").string(), source.string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_FALSE(fs::exists(box / "out2"));
}

TEST(CliArguments, CueTrackPiecesAreNumberedByTheSheet) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  // Three tracks start at 0, 6 and 12 s (INDEX is minutes:seconds:frames), so they last 6, 6 and 8
  // s of the 20 s tone.
  const std::string sheet =
      "FILE \"tone.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n    INDEX 01 00:06:00\r\n  TRACK 03 AUDIO\r\n    INDEX 01 00:12:00\r\n";
  WriteFileBytes(box / "src" / "tone.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  // Each track whole: one name per track, in the sheet's order, none renamed.
  ProcessResult result = box.Run({"cut", "--mode", "track", "--out-dir", (box / "whole").string(),
                                  (box / "src" / "tone.cue").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(box / "whole"))
    names.push_back(entry.path().filename().string());
  // Directory order is unspecified, so the names are sorted before comparing.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{"tone Section 001 of 003.mp3", "tone Section 002 of 003.mp3",
                                      "tone Section 003 of 003.mp3"}));
  // Tracks cut by time: the track's number, then the piece's.
  result = box.Run({"cut", "--length", "5", "--out-dir", (box / "timed").string(),
                    (box / "src" / "tone.cue").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // Each 6 s track cut at 5 s gives two pieces, and so does the 8 s last track, hence 003-002.
  // Piece numbers restart per track, and the total counts tracks, not pieces.
  EXPECT_TRUE(fs::exists(box / "timed" / "tone Section 001-001 of 003.mp3"));
  EXPECT_TRUE(fs::exists(box / "timed" / "tone Section 001-002 of 003.mp3"));
  EXPECT_TRUE(fs::exists(box / "timed" / "tone Section 003-002 of 003.mp3"));
  for (const auto& entry : fs::directory_iterator(box / "timed"))
    EXPECT_FALSE(Contains(entry.path().filename().string(), "(")) << entry.path();
}

TEST(CliArguments, TrackModeMakesOnePiecePerFileOrCueTrack) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  // Two tracks: 0 to 12 s, and 12 s to the end.
  const std::string sheet =
      "FILE \"tone.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n    INDEX 01 00:12:00\r\n";
  WriteFileBytes(box / "src" / "tone.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  // The plain mp3 and its cue sheet are both given: one task for the whole file plus one per
  // track, three in all. The dry run prints the tasks on stdout, and lines starting '#' are
  // skipped below.
  const ProcessResult result =
      box.Run({"cut", "--mode", "track", "--dry-run", "--save", "--out-dir", (box / "out").string(),
               source.string(), (box / "src" / "tone.cue").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<std::vector<std::string>> tasks;
  for (const std::string& line : Lines(result.out))
    if (!line.empty() && line[0] != '#')
      tasks.push_back(Fields(line));
  ASSERT_EQ(tasks.size(), 3u) << result.out;
  for (const auto& task : tasks)
    EXPECT_EQ(task[1], "cut");  // one piece, never split by a length
  // tasks[1] is the first cue track. Field 3 is its start and field 4 its end, with 12 s written
  // as 12*88200 = 1058400. That is twice the per-channel 12*44100 = 529200 in field 9.
  EXPECT_EQ(tasks[1][3], "0");
  EXPECT_EQ(tasks[1][4], std::to_string(12u * 88200));
  // The second track starts where the first ends.
  EXPECT_EQ(tasks[2][3], std::to_string(12u * 88200));
  // The same places as --section reads them: times and per-channel samples.
  EXPECT_EQ(tasks[1][6], "00:00:00.000");
  EXPECT_EQ(tasks[1][7], "00:00:12.000");
  EXPECT_EQ(tasks[1][8], "0s");
  EXPECT_EQ(tasks[1][9], std::to_string(12u * 44100) + "s");
  EXPECT_EQ(tasks[2][6], "00:00:12.000");
  // A dry run writes nothing, not even the settings --save would write.
  EXPECT_FALSE(fs::exists(box.configFolder()));
  EXPECT_FALSE(fs::exists(box / "out"));
}

TEST(CliArguments, AmplitudeOptionsAndPlaylistSetTheirKeys) {
  // --playlist alone turns the playlist on.
  {
    CliSandbox box;
    const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
    // --playlist with a path alone writes that file after an ordinary 10 s cut.
    const ProcessResult result =
        box.Run({"cut", "--length", "10", "--playlist", (box / "list.m3u").string(), "--out-dir",
                 (box / "out").string(), source.string()});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(fs::exists(box / "list.m3u"));
  }
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  // Every amplitude option is given, with --save. The tone has no silence to find, so no cut is
  // made, yet the next command shows the values were saved.
  ProcessResult result =
      box.Run({"cut", "--mode", "amplitude", "--threshold-db", "-30", "--silence-length", "0.5",
               "--min-length", "1", "--delete-silence", "--playlist", (box / "list.m3u").string(),
               "--save", "--out-dir", (box / "out").string(), source.string()});
  EXPECT_TRUE(Contains(result.err, "no cutting point")) << result.err;
  // The values are read back in the order asked: Db, Dur, MinDur, DelSil, CutM3U. Floats come back
  // with six decimals.
  result = box.Run({"settings", "--get", "Db", "--get", "Dur", "--get", "MinDur", "--get", "DelSil",
                    "--get", "CutM3U"});
  EXPECT_EQ(result.out, "-30.000000\n0.500000\n1.000000\n1\n1\n");
  // +5 dB lies above the 0 dB ceiling.
  result = box.Run({"cut", "--threshold-db", "5", "--dry-run", source.string()});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "--threshold-db (expected a number from -100 to 0)"))
      << result.err;
}

TEST(CliArguments, SkippedInputsAreNamedWithTheirReasonAndExitThree) {
  CliSandbox box;
  const fs::path good = CopyInto(TwentySecondTone(), box / "src", "good.mp3");
  // Four inputs: a good 20 s file, a short fixture, 4096 copies of one byte named .mp3, and a text
  // file.
  const fs::path shortFile =
      CopyInto(GetFixture(Fixture::kMpeg1L3Cbr128Stereo), box / "src", "short.mp3");
  WriteFileBytes(box / "src" / "noise.mp3", std::vector<std::uint8_t>(4096, 0x55));
  WriteFileBytes(box / "src" / "notes.txt", {'h', 'i'});
  const ProcessResult result =
      box.Run({"cut", "--length", "10", "--out-dir", (box / "out").string(), good.string(),
               shortFile.string(), (box / "src" / "noise.mp3").string(),
               (box / "src" / "notes.txt").string()});
  // Exit 3 reports skipped inputs, while the good one was still cut, so out exists. The noise
  // file's reason is not pinned down; the test only checks that text follows the colon.
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_TRUE(fs::exists(box / "out")) << result.err;
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: skipped " + shortFile.string() + ": too short"))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "skipped " + (box / "src" / "noise.mp3").string() + ": "))
      << result.err;
  EXPECT_TRUE(
      Contains(result.err, "skipped " + (box / "src" / "notes.txt").string() + ": not MPEG audio"))
      << result.err;
  EXPECT_FALSE(Contains(result.err, "skipped " + good.string())) << result.err;
}

TEST(CliArguments, LossyJoinWithoutLameSaysSoAndWritesNothing) {
  CliSandbox box;
  const fs::path a = CopyInto(SixSecondTone(), box / "src", "a.mp3");
  const fs::path b = CopyInto(SixSecondTone(), box / "src", "b.mp3");
  // A PATH without lame; the program's own folder has none either.
  fs::create_directories(box / "bin");
  box.SetEnvironment({{"PATH", (box / "bin").string()}});
  const fs::path out = box / "joined.mp3";
  const ProcessResult result =
      box.Run({"join", "--join-mode", "lossy", "-o", out.string(), a.string(), b.string()});
  // Exit 1, not the usage code 2, because the arguments are valid; the join also leaves no output
  // file behind.
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: lame not found; install the lame package"))
      << result.err;
  EXPECT_FALSE(fs::exists(out));
}

TEST(CliArguments, PatternPlaceholdersAreListedAndUnknownOnesWarned) {
  CliSandbox box;
  ProcessResult result = box.Run({"cut", "--help-patterns"});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  for (const char* token :
       {"[Source Filename]", "[Track Title]", "[Section Number]", "[Total Tracks XX]", "[Year]"})
    EXPECT_TRUE(Contains(result.out, token)) << token;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  // [Title] is no placeholder and only draws a warning. The dry run still exits 0, and the valid
  // [Section Number] beside it is not warned about.
  result = box.Run({"cut", "--dry-run", "--pattern", "[Title] [Section Number]", source.string()});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: warning: [Title] in --pattern is no placeholder"))
      << result.err;
  EXPECT_FALSE(Contains(result.err, "[Section Number] in --pattern")) << result.err;
}

}  // namespace
}  // namespace sundrel::test
