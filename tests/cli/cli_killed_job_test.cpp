// A job killed, or interrupted by a signal, at chosen moments of a cut, a lossless join and a
// lossy join: a file under an output's name is always the whole output of an uninterrupted
// run; a run again with "overwrite" gives exactly those outputs and removes what the killed
// run left under temporary names; SIGINT, SIGTERM and SIGHUP end the program with 128 + the
// signal and leave no partial file; "resume" goes on with a job cut short and gives the
// uninterrupted run's outputs without writing the finished ones again. The moments come from
// the program's test seam, which raises the signal after its n-th write into an output
// (cli/test_seam.h).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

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

// The inode and modification time of every finished audio output: a file written again has
// other ones. (A join's cue sheet is written again from the plan, with the same bytes.)
std::map<std::string, std::pair<ino_t, std::int64_t>> Identities(const fs::path& folder) {
  std::map<std::string, std::pair<ino_t, std::int64_t>> identities;
  if (!fs::exists(folder))
    return identities;
  for (const auto& entry : fs::directory_iterator(folder)) {
    struct stat info {};
    const std::string name = entry.path().filename().string();
    if (!IsTemporary(name) && entry.path().extension() != ".cue" &&
        stat(entry.path().c_str(), &info) == 0)
      identities[name] = {info.st_ino, static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1000000000 +
                                           info.st_mtim.tv_nsec};
  }
  return identities;
}

TEST_P(KilledJob, ResumeGivesTheUninterruptedOutputsAndKeepsTheFinishedOnes) {
  int resumed = 0;
  for (long writes = 1; writes < 100000; writes *= GetParam().writeFactor * 2) {
    SCOPED_TRACE("killed after write " + std::to_string(writes));
    const fs::path out = box_ / ("resumed" + std::to_string(writes));
    const ProcessResult killed = RunInto(out, std::to_string(writes));
    if (killed.termSignal == 0)
      break;
    const auto finished = Identities(out);
    // A join is kept only with its cue sheet, which is made from the join's own scan: a
    // join whose cue sheet was not finished is made again.
    const bool cueSheetMissing = finished.count("mix.mp3") != 0 && !fs::exists(out / "mix.cue");

    box_.SetEnvironment({});
    const ProcessResult listed = box_.Run({"resume", "--list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    ASSERT_EQ(Lines(listed.out).size(), 1u) << listed.out;
    EXPECT_TRUE(Contains(listed.out, std::to_string(finished.size()) + " of ")) << listed.out;

    const ProcessResult resume = box_.Run({"resume"});
    ASSERT_EQ(resume.exitCode, 0) << resume.err;
    EXPECT_EQ(Snapshot(out), reference_) << "the resumed job left something else";
    const auto after = Identities(out);
    for (const auto& [name, identity] : finished) {
      if (cueSheetMissing)
        continue;
      EXPECT_EQ(after.at(name), identity) << name << " was written again";
    }
    ++resumed;

    // Done: nothing is left to resume.
    const ProcessResult again = box_.Run({"resume"});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(Contains(again.err, "nothing to resume")) << again.err;
  }
  EXPECT_GE(resumed, 2);
}

TEST_P(KilledJob, HangupTermAndInterruptLeaveAJobToResume) {
  for (const int signal : {SIGHUP, SIGTERM, SIGINT}) {
    SCOPED_TRACE(strsignal(signal));
    const fs::path out = box_ / ("resumed" + std::to_string(signal));
    const ProcessResult interrupted = RunInto(out, "2:" + std::to_string(signal));
    ASSERT_EQ(interrupted.exitCode, 128 + signal);
    EXPECT_TRUE(Contains(interrupted.err, "'sundrel-cli resume' goes on with it"))
        << interrupted.err;
    box_.SetEnvironment({});
    const ProcessResult resume = box_.Run({"resume"});
    ASSERT_EQ(resume.exitCode, 0) << resume.err;
    EXPECT_EQ(Snapshot(out), reference_);
  }
}

// What is refused or forgotten: a source changed since the job started, and --discard, which
// also removes what the killed run left under temporary names.
TEST(ResumeCommand, RefusesAChangedSourceAndDiscardForgetsTheJobAndItsLeftovers) {
  CliSandbox box;
  CopyInto(TwentySecondTone(), box / "src", "a.mp3");
  const std::vector<std::string> cut = {"cut",
                                        "--length",
                                        "00:00:02.000",
                                        "--out-dir",
                                        (box / "out").string(),
                                        (box / "src" / "a.mp3").string()};
  box.SetEnvironment({{kSeamVariable, "4"}});
  ASSERT_EQ(box.Run(cut).termSignal, SIGKILL);
  box.SetEnvironment({});

  // The same bytes with another modification time: no longer the file the job read.
  fs::last_write_time(box / "src" / "a.mp3",
                      fs::last_write_time(box / "src" / "a.mp3") + std::chrono::seconds(5));
  const ProcessResult refused = box.Run({"resume"});
  EXPECT_EQ(refused.exitCode, 1);
  EXPECT_TRUE(Contains(refused.err, "a.mp3 has changed since it was loaded")) << refused.err;
  EXPECT_TRUE(Contains(refused.err, "resume --discard")) << refused.err;

  bool leftover = false;
  for (const auto& [name, bytes] : Snapshot(box / "out"))
    leftover = leftover || IsTemporary(name);
  ASSERT_TRUE(leftover) << "the killed run left no temporary file to remove";
  const ProcessResult discarded = box.Run({"resume", "--discard"});
  EXPECT_EQ(discarded.exitCode, 0) << discarded.err;
  EXPECT_TRUE(Contains(discarded.err, "1 interrupted job forgotten")) << discarded.err;
  for (const auto& [name, bytes] : Snapshot(box / "out"))
    EXPECT_FALSE(IsTemporary(name)) << name;
  EXPECT_TRUE(box.Run({"resume", "--list"}).out.empty());
  EXPECT_EQ(box.Run({"resume"}).exitCode, 1);
}

INSTANTIATE_TEST_SUITE_P(Jobs, KilledJob, ::testing::ValuesIn(kJobs),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace sundrel::test
