// Inputs that are no MPEG audio (a WAVE file of PCM samples or a text file named .mp3, an empty
// or unreadable file) and inputs too short to cut: every command names each once, with its
// reason, leaves it out, and never ends "OK" as though it had not been listed.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

std::size_t Occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
    ++count;
  return count;
}

struct Foreign {
  fs::path path;
  std::string reason;
};

// A WAVE file of PCM samples and a text file, both named .mp3, and an empty file.
std::vector<Foreign> MakeForeignFiles(const CliSandbox& box) {
  const fs::path wav =
      MakeWav("noise_44100_2.wav", 44100, 2, {"synth", "26", "whitenoise", "vol", "0.3"});
  const fs::path pcm = CopyInto(wav, box / "src", "pcm.mp3");
  WriteFileBytes(box / "src" / "text.mp3", std::vector<std::uint8_t>(300000, 'x'));
  WriteFileBytes(box / "src" / "empty.mp3", {});
  return {{pcm, "not MPEG audio (a WAVE file of format 0x0001)"},
          {box / "src" / "text.mp3", "not MPEG audio"},
          {box / "src" / "empty.mp3", "empty file (0 bytes)"}};
}

TEST(CliForeignInputs, InfoListsThemAsUnknownAndNamesEachOnce) {
  CliSandbox box;
  const fs::path good = CopyInto(SixSecondTone(), box / "src", "good.mp3");
  const std::vector<Foreign> foreign = MakeForeignFiles(box);
  std::vector<std::string> args = {"info", "--json", good.string()};
  for (const Foreign& f : foreign)
    args.push_back(f.path.string());
  const ProcessResult result = box.Run(args);
  ASSERT_EQ(result.exitCode, 0) << result.err;
  EXPECT_FALSE(Contains(result.err, "Trouble with mpg123")) << result.err;
  for (const Foreign& f : foreign) {
    EXPECT_EQ(Occurrences(result.err, f.path.string()), 1u) << result.err;
    EXPECT_TRUE(Contains(result.err,
                         "sundrel-cli: " + f.path.string() + " is listed as Unknown: " + f.reason))
        << result.err;
  }
  // The WAVE file is no 26 s Layer I stream: unreadable, without a length.
  EXPECT_EQ(Occurrences(result.out, "\"unreadable\":true"), foreign.size()) << result.out;
  EXPECT_EQ(Occurrences(result.out, "\"Type\":\"Unknown\""), foreign.size()) << result.out;
  EXPECT_EQ(Occurrences(result.out, "\"Layer I "), 0u) << result.out;
  EXPECT_TRUE(Contains(result.out, "\"unreadableReason\":\"" + foreign[0].reason + "\""))
      << result.out;
}

TEST(CliForeignInputs, JobsLeaveThemOutNamingEachOnceAndExitThree) {
  CliSandbox box;
  const fs::path a = CopyInto(SixSecondTone(), box / "src", "a.mp3");
  const fs::path b = CopyInto(SixSecondTone(), box / "src", "b.mp3");
  const std::vector<Foreign> foreign = MakeForeignFiles(box);
  const auto withForeign = [&](std::vector<std::string> args) {
    for (const Foreign& f : foreign)
      args.push_back(f.path.string());
    return args;
  };
  struct Case {
    const char* name;
    std::vector<std::string> args;
    fs::path output;
  };
  const Case cases[] = {
      {"cut",
       withForeign({"cut", "--length", "2", "--out-dir", (box / "cut").string(), a.string()}),
       box / "cut"},
      // The lossless join took the WAVE file for Layer I and refused the job as mismatched.
      {"lossless join",
       withForeign({"join", "-o", (box / "lossless.mp3").string(), a.string(), b.string()}),
       box / "lossless.mp3"},
      // The lossy join left it out and said OK.
      {"lossy join",
       withForeign({"join", "--join-mode", "lossy", "-o", (box / "lossy.mp3").string(), a.string(),
                    b.string()}),
       box / "lossy.mp3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const ProcessResult result = box.Run(c.args);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(fs::exists(c.output)) << result.err;
    EXPECT_FALSE(Contains(result.err, "Mismatched")) << result.err;
    EXPECT_FALSE(Contains(result.err, "Trouble with mpg123")) << result.err;
    for (const Foreign& f : foreign) {
      EXPECT_EQ(Occurrences(result.err, f.path.string()), 1u) << result.err;
      EXPECT_TRUE(Contains(result.err, f.path.string() + ": " + f.reason) ||
                  Contains(result.err, f.path.string() + " was left out: " + f.reason))
          << result.err;
    }
  }
}

TEST(CliForeignInputs, UnreadableFileIsNamedWithItsReason) {
  CliSandbox box;
  const fs::path a = CopyInto(SixSecondTone(), box / "src", "a.mp3");
  const fs::path locked = CopyInto(SixSecondTone(), box / "src", "locked.mp3");
  const CUnreadableFile unreadable(locked);
  if (!unreadable.effective()) {
    GTEST_SKIP() << "read permission cannot be taken away here (running as root?)";
  }
  const ProcessResult result = box.Run(
      {"cut", "--length", "2", "--out-dir", (box / "cut").string(), a.string(), locked.string()});
  EXPECT_EQ(result.exitCode, 3) << result.err;
  EXPECT_EQ(Occurrences(result.err, locked.string()), 1u) << result.err;
  EXPECT_TRUE(
      Contains(result.err, "skipped " + locked.string() + ": cannot be read (Permission denied)"))
      << result.err;
}

// Every input under the short-file rule: each is named with the rule it broke, as when only
// some are, and the job ends with status 3 rather than as a failure.
TEST(CliForeignInputs, WhenEveryInputIsTooShortEachIsNamedAndTheStatusIsThree) {
  CliSandbox box;
  // 6 s at 128 kbit/s (96 KB) and 2 s at 320 kbit/s.
  const fs::path small =
      CopyInto(GetFixture(Fixture::kMpeg1L3Cbr128Stereo), box / "src", "small.mp3");
  const fs::path wav = MakeWav("cli_tone_2s.wav", 44100, 2, {"synth", "2", "sine", "330"});
  const fs::path brief = CopyInto(MakeEncoded("cli_tone_2s_320.mp3", wav, "lame", {"-b", "320"}),
                                  box / "src", "brief.mp3");
  const std::vector<std::string> paths = {small.string(), brief.string()};
  for (const std::vector<std::string>& inputs : {paths, std::vector<std::string>{small.string()}}) {
    std::vector<std::string> args = {"cut", "--length", "1", "--out-dir", (box / "cut").string()};
    args.insert(args.end(), inputs.begin(), inputs.end());
    const ProcessResult result = box.Run(args);
    EXPECT_EQ(result.exitCode, 3) << result.err;
    EXPECT_TRUE(Contains(
        result.err, "sundrel-cli: skipped " + small.string() + ": too short to cut (under 0.2 MB)"))
        << result.err;
    if (inputs.size() == 2) {
      EXPECT_TRUE(Contains(result.err, "sundrel-cli: skipped " + brief.string() +
                                           ": too short to cut (under 3 s and under 0.2 MB)"))
          << result.err;
    }
    EXPECT_FALSE(fs::exists(box / "cut" / "small_01.mp3"));
  }
}

}  // namespace
}  // namespace sundrel::test
