// sundrel-cli's job commands as a black box: cuts and joins that really run, dry runs of the
// builders, refusals, failures and the machine-readable events.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/source_facts.h"
#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;
using Frames = std::vector<std::vector<std::uint8_t>>;

// Every audio frame of a file (its VBR information frame left out), as bytes.
Frames AudioFrames(const fs::path& file) {
  // The file is read twice: once as bytes for slicing and once as a CMPASource for its frame
  // layout. The walk starts at the gathered facts' firstAudioFrame and follows LocateFrame(Next)
  // until it returns none; each frame's offset and frameLength cut its bytes out of the file.
  const std::vector<std::uint8_t> bytes = ReadFileBytes(file);
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  Frames frames;
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = source.LocateFrame(FrameSearch::Next, &*frame)) {
    // A frame that would run past the end of the file is reported.
    EXPECT_LE(frame->offset + frame->frameLength, bytes.size());
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset);
    frames.emplace_back(begin, begin + frame->frameLength);
  }
  return frames;
}

// One planned task of a dry run, made from the first six of the line's ten fields; start and
// length are the sample counts compared in the tests below.
struct PlannedLine {
  int task = 0;
  std::string kind;
  std::string source;
  std::uint64_t start = 0;
  std::uint64_t length = 0;
  std::string output;
};

// The lines of a dry run's text output (comment lines left out).
std::vector<PlannedLine> PlannedLines(const std::string& out) {
  std::vector<PlannedLine> planned;
  for (const std::string& line : Lines(out)) {
    // Blank lines and # lines are skipped.
    if (line.empty() || line[0] == '#')
      continue;
    const std::vector<std::string> f = Fields(line);
    // A line with any other field count is reported and left out.
    EXPECT_EQ(f.size(), 10u) << line;
    if (f.size() != 10)
      continue;
    // stoi and stoull throw if the task, start or length field is not numeric.
    planned.push_back({std::stoi(f[0]), f[1], f[2], std::stoull(f[3]), std::stoull(f[4]), f[5]});
  }
  return planned;
}

// The number after "\"<name>\":" in a JSON text.
std::uint64_t JsonUnsigned(const std::string& json, const std::string& name) {
  // Only the first occurrence of the key counts. stoull reads the digits after it and stops at the
  // next comma or brace, and a missing key fails the test and yields 0.
  const std::string key = "\"" + name + "\":";
  const std::size_t at = json.find(key);
  EXPECT_NE(at, std::string::npos) << name;
  return at == std::string::npos ? 0 : std::stoull(json.substr(at + key.size()));
}

std::uint64_t TotalSamples(const CliSandbox& box, const fs::path& file) {
  // totalSamples is taken as the info command reports it, the same count the dry-run starts and
  // lengths are checked against.
  const ProcessResult info = box.Run({"info", "--json", file.string()});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  return JsonUnsigned(info.out, "totalSamples");
}

// Each case gets its own sandbox: the 20 s tone is cut into 5 s pieces, the pieces are joined
// back, and the joined file's audio frames must equal the source's byte for byte.
TEST(CliJobs, CutThenJoinRestoresTheSourceFrames) {
  // Gapless pieces overlap by a few frames (their LAME tags place them outside the music);
  // the join leaves the overlap out whether or not it is given --gapless itself.
  struct Case {
    const char* name;
    std::vector<std::string> cutOptions, joinOptions;
  } cases[] = {
      {"plain pieces", {}, {}},
      {"gapless pieces, plain join", {"--gapless"}, {}},
      {"gapless pieces, gapless join", {"--gapless"}, {"--gapless"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CliSandbox box;
    const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
    const std::vector<std::uint8_t> original = ReadFileBytes(source);

    // The pattern names the pieces "tone 001.mp3" and on; 20 s in 5 s pieces gives four of them.
    std::vector<std::string> cutArgs = {"cut",
                                        "--length",
                                        "00:00:05.000",
                                        "--out-dir",
                                        (box / "pieces").string(),
                                        "--pattern",
                                        "[Source Filename] [Section Number]"};
    cutArgs.insert(cutArgs.end(), c.cutOptions.begin(), c.cutOptions.end());
    cutArgs.push_back(source.string());
    const ProcessResult cut = box.Run(cutArgs);
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    // The status line goes to stderr.
    EXPECT_TRUE(Contains(cut.err, "lossless mp3 cutting status: OK, no errors occurred."));
    for (const char* piece : {"tone 001.mp3", "tone 002.mp3", "tone 003.mp3", "tone 004.mp3"})
      EXPECT_TRUE(fs::exists(box / "pieces" / piece)) << piece;

    const fs::path joined = box / "joined" / "back.mp3";
    std::vector<std::string> joinArgs = {"join", "-o", joined.string()};
    joinArgs.insert(joinArgs.end(), c.joinOptions.begin(), c.joinOptions.end());
    // The pieces folder itself is the join's input.
    joinArgs.push_back((box / "pieces").string());
    const ProcessResult join = box.Run(joinArgs);
    ASSERT_EQ(join.exitCode, 0) << join.err;
    EXPECT_TRUE(Contains(join.err, "lossless mp3 joining status: OK, no errors occurred."));

    const Frames sourceFrames = AudioFrames(source);
    const Frames joinedFrames = AudioFrames(joined);
    // At 1152 samples a frame, 20 s at 44100 Hz comes to about 20 × 44100 / 1152 ≈ 765 frames, so
    // more than 700 shows that the whole tone was walked.
    ASSERT_GT(sourceFrames.size(), 700u);
    // Equal counts first, so that the loop can index both vectors.
    ASSERT_EQ(joinedFrames.size(), sourceFrames.size());
    for (std::size_t i = 0; i < sourceFrames.size(); ++i)
      ASSERT_EQ(joinedFrames[i], sourceFrames[i]) << "frame " << i;
    // The cut left its source as it was, byte for byte.
    EXPECT_EQ(ReadFileBytes(source), original);
    // A job reads the settings folder but never writes it.
    EXPECT_FALSE(fs::exists(box.configFolder()));
  }
}

// Two copies of a four-second Layer II tone made by twolame. JoiDefName=Both names the output, and
// the trailing slash makes -o a folder, so the extension comes from the job and must be .mp2 like
// the inputs.
TEST(CliJobs, ALosslessJoinKeepsItsLayersExtension) {
  CliSandbox box;
  const fs::path wav = MakeWav("cli_l2_tone.wav", 44100, 2, {"synth", "4", "sine", "440"});
  const fs::path mp2 = MakeEncoded("cli_l2_tone.mp2", wav, "twolame", {"-b", "192"});
  CopyInto(mp2, box / "src", "a.mp2");
  CopyInto(mp2, box / "src", "b.mp2");
  const ProcessResult join = box.Run({"join", "--set", "JoiDefName=Both", "-o",
                                      (box / "out").string() + "/", (box / "src").string()});
  ASSERT_EQ(join.exitCode, 0) << join.err;
  EXPECT_TRUE(fs::exists(box / "out" / "Both.mp2"));
  EXPECT_FALSE(fs::exists(box / "out" / "Both.mp3"));
}

TEST(CliJobs, DryRunShowsTheOverlappingSectionsOfBothModes) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  // The tests count 88200 samples for each second of the 44100 Hz stereo tone, so 20 s is 1764000
  // samples and the file holds more than that.
  const std::uint64_t total = TotalSamples(box, source);
  ASSERT_GT(total, 20u * 88200);
  const std::string outDir = (box / "out").string();

  // Time length 5 s, overlap 1 s: a step of trunc(88200 x 4.5) samples, pieces of step + 1 s,
  // the last one running to the end.
  ProcessResult result = box.Run({"cut", "--dry-run", "--length", "00:00:05", "--set", "OvrDur=1",
                                  "--out-dir", outDir, source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  std::vector<PlannedLine> planned = PlannedLines(result.out);
  // 396900 = trunc(88200 × 4.5), and an overlap of 88200 is 1 s. The starts run 0, 396900, 793800,
  // 1190700 and 1587600; the first four pieces last 485100 samples (5.5 s), and the fifth runs
  // from 1587600 to the end, over 176400.
  const std::uint64_t step = 396900;
  const std::uint64_t overlap = 88200;
  ASSERT_EQ(planned.size(), 5u) << result.out;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(planned[k].task, static_cast<int>(k + 1));
    EXPECT_EQ(planned[k].kind, "cut");
    EXPECT_EQ(planned[k].source, source.string());
    EXPECT_EQ(planned[k].start, k * step);
    // Only the last piece's length depends on total.
    const std::uint64_t expected = k + 1 < planned.size() ? step + overlap : total - k * step;
    EXPECT_EQ(planned[k].length, expected);
    // Without --pattern the default name is "<stem> Section NNN of MMM.mp3".
    EXPECT_EQ(planned[k].output,
              outDir + "/tone Section 00" + std::to_string(k + 1) + " of 005.mp3");
  }

  // Equal count 4, overlap 2 s: pieces of z = (T + 3 o) / 4, each starting z - o after the
  // one before.
  result = box.Run({"cut", "--dry-run", "--mode", "count", "--count", "4", "--set", "OvrDur=2",
                    "--out-dir", outDir, source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  planned = PlannedLines(result.out);
  ASSERT_EQ(planned.size(), 4u) << result.out;
  // 176400 is 2 s. With T just over 1764000, z ≈ (1764000 + 529200) / 4 = 573300 (6.5 s) and each
  // step z − o ≈ 396900, so the fourth piece starts near 1190700; min() keeps its expected length
  // inside the file when the integer division rounds.
  const std::uint64_t o = 176400;
  const std::uint64_t z = (total + 3 * o) / 4;
  for (std::size_t k = 0; k < planned.size(); ++k) {
    EXPECT_EQ(planned[k].start, k * (z - o)) << k;
    EXPECT_EQ(planned[k].length, std::min(z, total - k * (z - o))) << k;
  }
  // The dry run wrote nothing.
  EXPECT_FALSE(fs::exists(box / "out"));
}

// Only the 20 s file contains 8 s to 12.5 s. The 6 s file is skipped with its reason and a general
// warning, and no planned line names it.
TEST(CliJobs, DryRunOfBatchSectionsSkipsFilesTheSectionMisses) {
  CliSandbox box;
  const fs::path longFile = CopyInto(TwentySecondTone(), box / "src", "long.mp3");
  CopyInto(SixSecondTone(), box / "src", "short.mp3");
  const ProcessResult result =
      box.Run({"cut", "--dry-run", "--mode", "section", "--start", "00:00:08", "--end",
               "00:00:12.500", "--out-dir", (box / "out").string(), (box / "src").string()});
  // Done, with an input skipped: status 3, the file named with the reason.
  ASSERT_EQ(result.exitCode, 3) << result.err;
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: skipped " + (box / "src" / "short.mp3").string() +
                                       ": the section (--start, --end) does not lie inside it"))
      << result.err;
  const std::vector<PlannedLine> planned = PlannedLines(result.out);
  ASSERT_EQ(planned.size(), 1u) << result.out;
  EXPECT_EQ(planned[0].source, longFile.string());
  // 8 s is 705600 samples; 12.5 s − 8 s = 4.5 s = 352800 + 44100.
  EXPECT_EQ(planned[0].start, 8u * 88200);
  EXPECT_EQ(planned[0].length, 4u * 88200 + 44100);
  EXPECT_EQ(planned[0].kind, "cut");
  EXPECT_TRUE(
      Contains(result.err,
               "sundrel-cli: The Start Point and End Point are Invalid for Some Files, These "
               "Ones will Be Skipped!"))
      << result.err;
}

// The first section is a clock range of 2.5 s, and the second is written with an s suffix.
TEST(CliJobs, CutSectionCutsTheGivenSectionsOfAFileOrACueTrack) {
  CliSandbox box;
  const fs::path source = CopyInto(TwentySecondTone(), box / "src", "tone.mp3");
  const ProcessResult cut =
      box.Run({"cut-section", source.string(), "--section", "00:00:01-00:00:03.5", "--section",
               "441000s-529200s", "--out-dir", (box / "out").string()});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // Whole frames: each piece within a frame (26 ms) of its section.
  const std::vector<std::pair<std::string, double>> pieces = {{"tone Section 001 of 002.mp3", 2.5},
                                                              {"tone Section 002 of 002.mp3", 2.0}};
  for (const auto& [piece, expectedSeconds] : pieces) {
    const fs::path file = box / "out" / piece;
    ASSERT_TRUE(fs::exists(file)) << piece;
    // The length comes from info's totalSamples over 88200; 0.06 s allows a little over two 26 ms
    // frames.
    const double seconds = static_cast<double>(TotalSamples(box, file)) / 88200.0;
    EXPECT_NEAR(seconds, expectedSeconds, 0.06) << piece;
  }

  // A cue sheet's track: the sections count from the track's start.
  const std::string sheet =
      "FILE \"tone.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n    INDEX 01 00:10:00\r\n";
  WriteFileBytes(box / "src" / "tone.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  ProcessResult result =
      box.Run({"cut-section", (box / "src" / "tone.cue").string(), "--track", "2", "--section",
               "1-3", "--dry-run", "--out-dir", (box / "cue").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<PlannedLine> planned = PlannedLines(result.out);
  ASSERT_EQ(planned.size(), 1u) << result.out;
  // The planned source is the audio file the sheet names, not the sheet itself.
  EXPECT_EQ(planned[0].source, source.string());
  EXPECT_EQ(planned[0].start, 11u * 88200);
  EXPECT_EQ(planned[0].length, 2u * 88200);

  // Two tracks and no --track: the command needs one.
  result = box.Run(
      {"cut-section", (box / "src" / "tone.cue").string(), "--section", "1-3", "--dry-run"});
  // Two tracks and no --track is a failure of the command (status 1), not a usage error.
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: Please select ONE file!")) << result.err;
  // "00:00:03-2" ends at 2 s, before its 3 s start, which makes it a usage error with status 2.
  result = box.Run({"cut-section", source.string(), "--section", "00:00:03-2", "--dry-run"});
  EXPECT_EQ(result.exitCode, 2);
  EXPECT_TRUE(Contains(result.err, "must end after it starts")) << result.err;
}

// The two fixtures differ in sampling frequency. The lossless join refuses them with status 1,
// names both files and the property, suggests the lossy mode and writes no output.
TEST(CliJobs, LosslessJoinOfMismatchedFilesIsRefusedNamingTheMismatch) {
  CliSandbox box;
  CopyInto(GetFixture(Fixture::kMpeg1L3Cbr128Stereo), box / "src", "a.mp3");
  CopyInto(GetFixture(Fixture::kMpeg2L3Cbr64Mono), box / "src", "b.mp3");
  const std::string out = (box / "joined.mp3").string();
  ProcessResult result = box.Run({"join", "-o", out, (box / "src").string()});
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_TRUE(Contains(result.err,
                       "Error: Can NOT Perform a Lossless Joining Task!\n\n"
                       "Mismatched Sampling Frequency.\n"))
      << result.err;
  // The two files and the property are named, and the lossy mode is suggested.
  EXPECT_TRUE(Contains(result.err, (box / "src" / "a.mp3").string() + " and " +
                                       (box / "src" / "b.mp3").string() +
                                       " differ in sampling frequency."))
      << result.err;
  EXPECT_TRUE(Contains(result.err, "--join-mode lossy joins them")) << result.err;
  EXPECT_FALSE(fs::exists(out));

  // The lossy mode takes them.
  result =
      box.Run({"join", "--join-mode", "lossy", "--dry-run", "-o", out, (box / "src").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<PlannedLine> planned = PlannedLines(result.out);
  ASSERT_EQ(planned.size(), 2u);
  EXPECT_EQ(planned[0].kind, "join-lossy");
  EXPECT_EQ(planned[0].output, out);
}

// Ten copies are named 1.mp3 to 10.mp3, and the dry run's source column gives the join order.
TEST(CliJobs, AFolderJoinsInNaturalOrderUnlessSortSaysOtherwise) {
  CliSandbox box;
  std::vector<std::string> natural;
  for (int n = 1; n <= 10; ++n) {
    const std::string name = std::to_string(n) + ".mp3";
    CopyInto(SixSecondTone(), box / "src", name);
    natural.push_back((box / "src" / name).string());
  }
  const std::string out = (box / "joined.mp3").string();
  // Dry-runs a join of the folder with the extra options and returns the planned sources in order.
  const auto sources = [&](const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"join", "--dry-run", "-o", out};
    args.insert(args.end(), extra.begin(), extra.end());
    args.push_back((box / "src").string());
    const ProcessResult result = box.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    std::vector<std::string> paths;
    for (const PlannedLine& line : PlannedLines(result.out))
      paths.push_back(line.source);
    return paths;
  };
  // The default is natural name order, and "--sort name" gives the same order.
  EXPECT_EQ(sources({}), natural);  // 1, 2, ... 9, 10: not 1, 10, 2, ...
  EXPECT_EQ(sources({"--sort", "name"}), natural);
  EXPECT_EQ(sources({"--sort", "name:desc"}),
            std::vector<std::string>(natural.rbegin(), natural.rend()));
}

// Each failure must give status 1 and name the path together with the system's error text.
TEST(CliJobs, OutputFailuresNameTheFileAndTheSystemsReason) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  WriteFileBytes(box / "blocker", {'x'});
  // A file where the output folder should be.
  ProcessResult result = box.Run({"cut", "--length", "00:00:02", "--out-dir",
                                  (box / "blocker" / "sub").string(), source.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  // blocker is a file, so creating blocker/sub fails with "Not a directory".
  EXPECT_TRUE(Contains(result.err, "Fail to create folder " + (box / "blocker" / "sub").string() +
                                       ": Not a directory"))
      << result.err;

  // A name the file system refuses.
  const std::string tooLong = (box / (std::string(300, 'n') + ".mp3")).string();
  result = box.Run({"join", "-o", tooLong, source.string(), source.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(Contains(result.err, "Error creating file " + tooLong + ": File name too long"))
      << result.err;

  // An output that exists, with "FileExists" set to stop.
  WriteFileBytes(box / "taken.mp3", {'x'});
  // With --if-exists stop, an existing output ends the job before it writes.
  result = box.Run({"join", "--if-exists", "stop", "-o", (box / "taken.mp3").string(),
                    source.string(), source.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(
      Contains(result.err, "File already exists, force to stop: " + (box / "taken.mp3").string()))
      << result.err;
  // The existing one-byte file is left untouched.
  EXPECT_EQ(ReadFileBytes(box / "taken.mp3"), std::vector<std::uint8_t>{'x'});
}

// Files 1 and 3 are tagged Alpha and files 2, 4 and 5 Beta. Grouped by artist, each file is one
// planned line: Alpha's go into task 1 and Alpha.mp3, Beta's into task 2 and Beta.mp3.
TEST(CliJobs, JoinGroupsMakesOneOutputPerGroup) {
  CliSandbox box;
  const fs::path alpha = TaggedTone("cli_artist_alpha.mp3", {"--ta", "Alpha"});
  const fs::path beta = TaggedTone("cli_artist_beta.mp3", {"--ta", "Beta"});
  CopyInto(alpha, box / "src", "1.mp3");
  CopyInto(beta, box / "src", "2.mp3");
  CopyInto(alpha, box / "src", "3.mp3");
  CopyInto(beta, box / "src", "4.mp3");
  CopyInto(beta, box / "src", "5.mp3");
  const std::string outDir = (box / "groups").string();
  const ProcessResult result = box.Run({"join-groups", "--group-by", "artist", "--dry-run",
                                        "--out-dir", outDir, (box / "src").string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<PlannedLine> planned = PlannedLines(result.out);
  ASSERT_EQ(planned.size(), 5u) << result.out;
  for (const PlannedLine& line : planned) {
    const bool isAlpha = line.source.ends_with("/1.mp3") || line.source.ends_with("/3.mp3");
    EXPECT_EQ(line.output, outDir + (isAlpha ? "/Alpha.mp3" : "/Beta.mp3")) << line.source;
    EXPECT_EQ(line.task, isAlpha ? 1 : 2) << line.source;
    EXPECT_EQ(line.kind, "join");
  }

  // Groups of one file are no join: nothing to do.
  CopyInto(alpha, box / "one", "1.mp3");
  CopyInto(beta, box / "two", "2.mp3");
  const ProcessResult single = box.Run({"join-groups", "--group-by", "path", "--dry-run",
                                        (box / "one").string(), (box / "two").string()});
  EXPECT_EQ(single.exitCode, 1) << single.out;
}

// The blocker file again makes the cut's one task fail, which gives status 1 and the failure
// count.
TEST(CliJobs, AFailedTaskGivesStatusOneAndJsonEventsDescribeTheJob) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  WriteFileBytes(box / "blocker", {'x'});
  ProcessResult result = box.Run({"cut", "--length", "00:00:02", "--out-dir",
                                  (box / "blocker" / "sub").string(), source.string()});
  EXPECT_EQ(result.exitCode, 1) << result.err;
  EXPECT_TRUE(Contains(result.err, "Task status: ERROR.")) << result.err;
  EXPECT_TRUE(Contains(result.err, "sundrel-cli: 1 of 1 task failed")) << result.err;

  // With --json, stdout carries one event object per line: at least three here, each starting with
  // its "event" member.
  result = box.Run({"cut", "--json", "--length", "00:00:02", "--out-dir", (box / "out").string(),
                    source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  const std::vector<std::string> events = Lines(result.out);
  ASSERT_GE(events.size(), 3u);
  for (const std::string& event : events) {
    EXPECT_TRUE(event.starts_with("{\"event\":\"")) << event;
    EXPECT_TRUE(event.ends_with("}")) << event;
  }
  // States and numbers as values, not the padded texts of the display.
  EXPECT_TRUE(Contains(result.out, "\"event\":\"row\",\"task\":1,\"state\":\"done\""))
      << result.out;
  // The progress value is a plain number.
  EXPECT_TRUE(Contains(result.out, "\"progress\":100,")) << result.out;
  EXPECT_FALSE(Contains(result.out, "\"  Done\"")) << result.out;
  EXPECT_FALSE(Contains(result.out, "\"00:00:")) << result.out;
  EXPECT_TRUE(
      Contains(result.out, "\"event\":\"log\",\"task\":1,\"level\":0,\"severity\":\"info\""));
  // The end event closes the stream with the job's totals and its exit status.
  EXPECT_TRUE(events.back().starts_with(
      "{\"event\":\"end\",\"tasks\":1,\"done\":1,\"error\":0,\"interrupted\":false,"
      "\"exitStatus\":0,\"warned\":0}"))
      << events.back();

  // Quiet: nothing on stderr for a job that went well.
  result = box.Run({"-q", "cut", "--length", "00:00:02", "--if-exists", "overwrite", "--out-dir",
                    (box / "out").string(), source.string()});
  // The run above needs --if-exists overwrite because the --json run already wrote the same pieces
  // into out; with -q, a job that goes well prints nothing on either stream.
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "");
}

// CutM3U=1 turns playlist writing on and --playlist gives the playlist's path; the 6 s tone in 2 s
// pieces gives three entries.
TEST(CliJobs, PlaylistOptionAnswersThePlaylistQuestion) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  const fs::path playlist = box / "lists" / "cut.m3u";
  fs::create_directories(playlist.parent_path());
  const ProcessResult result =
      box.Run({"cut", "--length", "00:00:02", "--set", "CutM3U=1", "--playlist", playlist.string(),
               "--out-dir", (box / "out").string(), source.string()});
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(fs::exists(playlist));
  const std::vector<std::uint8_t> bytes = ReadFileBytes(playlist);
  const std::string text(bytes.begin(), bytes.end());
  // rfind at position 0 is a starts-with check: the file opens with #EXTM3U and a CRLF.
  EXPECT_EQ(text.rfind("#EXTM3U\r\n", 0), 0u) << text;
  EXPECT_TRUE(Contains(text, "tone Section 001 of 003.mp3")) << text;
  EXPECT_TRUE(Contains(text, "tone Section 003 of 003.mp3")) << text;
  // stderr names the playlist that was written.
  EXPECT_TRUE(Contains(result.err, "playlist " + playlist.string())) << result.err;
}

TEST(CliJobs, CutM3UWithoutAPlaylistOptionWritesTheOneItNamesOrSaysWhyNot) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
  // Run from the sandbox's folder: the pieces go beside their source, the playlist here.
  const auto cut = [&] {
    // /bin/sh gets the sandbox folder as $0, changes into it and execs the program's arguments, so
    // the sandbox becomes the working folder.
    std::vector<std::string> argv = {"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"",
                                     box.path().string()};
    for (const std::string& arg :
         CliSandbox::Argv({"cut", "--length", "00:00:02", "--set", "CutM3U=1", source.string()}))
      argv.push_back(arg);
    return RunProcess(argv, box.environment());
  };
  // With neither --playlist nor --out-dir, the playlist takes this name in the working folder and
  // the pieces go beside their source in src.
  const fs::path playlist = box / "Untitled Playlist.m3u";
  ProcessResult result = cut();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  ASSERT_TRUE(fs::exists(playlist)) << result.err;
  EXPECT_TRUE(Contains(result.err, "playlist " + playlist.string())) << result.err;
  const std::vector<std::uint8_t> bytes = ReadFileBytes(playlist);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.rfind("#EXTM3U\r\n", 0), 0u) << text;
  // Four lines, the header and three entries; the split keeps the CR before each newline, hence
  // the \r at the end of the names below.
  EXPECT_EQ(Lines(text).size(), 4u) << text;
  for (const char* name :
       {"/src/tone Section 001 of 003.mp3\r", "/src/tone Section 003 of 003.mp3\r"})
    EXPECT_TRUE(Contains(text, name)) << text;
  // The next cut would have to reuse it: it says why it does not.
  result = cut();
  ASSERT_EQ(result.exitCode, 0) << result.err;
  // The second run finds the playlist already there, says so and leaves its bytes as they were.
  EXPECT_TRUE(Contains(result.err, playlist.string() + " exists; not using it")) << result.err;
  EXPECT_EQ(ReadFileBytes(playlist), bytes);
}

}  // namespace
}  // namespace sundrel::test
