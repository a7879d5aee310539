// A job killed, or interrupted by a signal, at chosen moments of a cut, a lossless join and a
// lossy join: a file under an output's name is always the whole output of an uninterrupted
// run; a run again with "overwrite" gives exactly those outputs and removes what the killed
// run left under temporary names; SIGINT, SIGTERM and SIGHUP end the program with 128 + the
// signal and leave no partial file. The moments come from the program's test seam, which
// raises the signal after its n-th write into an output (cli/test_seam.h).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

constexpr const char* kSeamVariable = "SUNDREL_TEST_SIGNAL_AFTER_WRITES";

// Every file of a folder tree, by its path inside it, with its bytes.
std::map<std::string, std::vector<std::uint8_t>> Snapshot(const fs::path& folder) {
  std::map<std::string, std::vector<std::uint8_t>> files;
  if (!fs::exists(folder))
    return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    if (entry.is_regular_file())
      files[fs::relative(entry.path(), folder).string()] = ReadFileBytes(entry.path());
  return files;
}

bool IsTemporary(const std::string& relative) {
  const std::string name = fs::path(relative).filename().string();
  const std::string suffix = ".sundrel-part";
  return name.size() > suffix.size() + 1 && name.front() == '.' &&
         name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

struct JobCase {
  const char* name;
  // The job's arguments, writing into `out`, reading the sources in `src`.
  std::vector<std::string> (*args)(const fs::path& src, const fs::path& out);
  // Each killed run takes this many more writes than the one before.
  int writeFactor;
};

std::vector<std::string> CutArgs(const fs::path& src, const fs::path& out) {
  return {"cut", "--length", "00:00:02.000", "--out-dir", out.string(), (src / "a.mp3").string()};
}

std::vector<std::string> LosslessJoinArgs(const fs::path& src, const fs::path& out) {
  return {"join",
          "--join-mode",
          "standard",
          "--set",
          "CueSheet=1",
          "-o",
          (out / "mix.mp3").string(),
          (src / "a.mp3").string(),
          (src / "b.mp3").string()};
}

std::vector<std::string> LossyJoinArgs(const fs::path& src, const fs::path& out) {
  return {"join",
          "--join-mode",
          "lossy",
          "--set",
          "CueSheet=1",
          "-o",
          (out / "mix.mp3").string(),
          (src / "a.mp3").string(),
          (src / "b.mp3").string()};
}

const JobCase kJobs[] = {
    {"cut", CutArgs, 3},
    {"lossless_join", LosslessJoinArgs, 2},
    {"lossy_join", LossyJoinArgs, 4},
};

class KilledJob : public ::testing::TestWithParam<JobCase> {
 protected:
  void SetUp() override {
    // Twenty seconds cut into ten pieces; the lossy join re-encodes twelve.
    const bool lossy = std::string(GetParam().name) == "lossy_join";
    const fs::path tone = lossy ? SixSecondTone() : TwentySecondTone();
    CopyInto(tone, box_ / "src", "a.mp3");
    CopyInto(tone, box_ / "src", "b.mp3");
    const ProcessResult clean = box_.Run(GetParam().args(box_ / "src", box_ / "reference"));
    ASSERT_EQ(clean.exitCode, 0) << clean.err;
    reference_ = Snapshot(box_ / "reference");
    ASSERT_FALSE(reference_.empty());
    for (const auto& [name, bytes] : reference_)
      ASSERT_FALSE(IsTemporary(name)) << name;
  }

  // Runs the job into `out` with the seam set to `seam`, or without it when empty.
  ProcessResult RunInto(const fs::path& out, const std::string& seam,
                        const std::vector<std::string>& extra = {}) {
    box_.SetEnvironment({{kSeamVariable, seam}});
    std::vector<std::string> args = GetParam().args(box_ / "src", out);
    args.insert(args.begin() + 1, extra.begin(), extra.end());
    return box_.Run(args);
  }

  CliSandbox box_;
  std::map<std::string, std::vector<std::uint8_t>> reference_;
};

TEST_P(KilledJob, LeavesOnlyWholeOutputsAndARerunMakesTheRest) {
  int kills = 0;
  bool finished = false;
  for (long writes = 1; !finished && writes < 100000; writes *= GetParam().writeFactor) {
    SCOPED_TRACE("killed after write " + std::to_string(writes));
    const fs::path out = box_ / ("out" + std::to_string(writes));
    const ProcessResult killed = RunInto(out, std::to_string(writes));
    if (killed.termSignal == 0) {
      // More writes than the job makes: it ran to its end.
      ASSERT_EQ(killed.exitCode, 0) << killed.err;
      EXPECT_EQ(Snapshot(out), reference_);
      finished = true;
      break;
    }
    ASSERT_EQ(killed.termSignal, SIGKILL) << killed.err;
    ++kills;
    for (const auto& [name, bytes] : Snapshot(out)) {
      if (IsTemporary(name))
        continue;
      ASSERT_TRUE(reference_.count(name)) << name << " is no output of the job";
      EXPECT_TRUE(bytes == reference_.at(name)) << name << " is not the whole output";
    }

    const ProcessResult rerun = RunInto(out, "", {"--if-exists", "overwrite"});
    ASSERT_EQ(rerun.exitCode, 0) << rerun.err;
    EXPECT_EQ(Snapshot(out), reference_) << "the rerun left something else";
  }
  EXPECT_TRUE(finished) << "the job never ran to its end";
  EXPECT_GE(kills, 2);
}

TEST_P(KilledJob, HangupTermAndInterruptCancelWithoutAPartialOutput) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path out = box_ / ("out" + std::to_string(signal));
    const ProcessResult result = RunInto(out, "2:" + std::to_string(signal));
    EXPECT_EQ(result.termSignal, 0);
    EXPECT_EQ(result.exitCode, 128 + signal) << result.err;
    EXPECT_TRUE(Contains(result.err, "interrupted: cancelling the job")) << result.err;
    // A cut may keep a piece that was whole before the signal came; a join has nothing.
    for (const auto& [name, bytes] : Snapshot(out)) {
      EXPECT_FALSE(IsTemporary(name)) << name << " was left behind";
      ASSERT_TRUE(reference_.count(name)) << name;
      EXPECT_TRUE(bytes == reference_.at(name)) << name << " is not the whole output";
      EXPECT_EQ(std::string(GetParam().name), "cut") << name << " outlived a cancelled join";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledJob, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sundrel::test
