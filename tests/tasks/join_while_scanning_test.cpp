// Sources that hold enough bytes are copied while the next one is scanned, behind a stand-in
// of the VBR frame. The output, the lengths the cue sheet is written from and what the task
// says must be those of the join scanned first and written after, whatever happens.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "engine/tasks/lossless_joiner.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/task_events.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/join_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Fixture;

constexpr LosslessJoinOptions kScannedFirst{std::numeric_limits<std::uint64_t>::max()};
constexpr LosslessJoinOptions kWhileScanning{0};

struct Outcome {
  bool ok = false;
  std::optional<Bytes> output;
  // Warning and error lines from their text on, without the test's folder.
  std::vector<std::string> problems;
  std::vector<std::uint64_t> joinedLengths;  // of a join that succeeded

  bool operator==(const Outcome&) const = default;
};

Outcome Join(test::JoinSetup setup, const LosslessJoinOptions& options, const test::TempDir& dir) {
  setup.joinOptions = options;
  test::JoinRun run(setup);
  EXPECT_TRUE(run.Run());
  Outcome outcome;
  outcome.ok = run.EndedOk();
  if (fs::exists(setup.outputPath) && !fs::is_symlink(setup.outputPath)) {
    outcome.output = test::ReadFileBytes(setup.outputPath);
    fs::remove(setup.outputPath);  // the next run finds the folder as this one did
  }
  const std::string folder = dir.path().string() + "/";
  for (const auto level : {LogLevel::kWarning, LogLevel::kError}) {
    for (std::string line : run.LogLines(level)) {
      for (auto at = line.find(folder); at != std::string::npos; at = line.find(folder))
        line.erase(at, folder.size());
      const auto text = line.find("   ");
      outcome.problems.push_back(text == std::string::npos ? line : line.substr(text));
    }
  }
  // What the cue sheet is written from, when the join succeeded.
  if (outcome.ok)
    for (const CFileToBeJoin& joined : run.task.joinSources)
      outcome.joinedLengths.push_back(joined.lengthSamples);
  return outcome;
}

TEST(JoinWhileScanning, GivesTheJoinScannedFirst) {
  test::TempDir dir;
  const fs::path cbr = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const fs::path info = test::GetFixture(Fixture::kMpeg1L3Cbr128Stereo);
  const fs::path xing = test::GetFixture(Fixture::kMpeg1L3VbrStereo);
  const fs::path layer2 = test::GetFixture(Fixture::kMpeg1L2Stereo);
  const fs::path noise = dir / "noise.mp3";
  test::WriteFileBytes(noise, Bytes(3000, 0x5a));
  const CFileToBeJoin whole = test::JoinSource(info);
  const std::uint64_t perFrame = static_cast<std::uint64_t>(whole.samplesPerFrame) * 2;

  struct Case {
    const char* what;
    std::vector<CFileToBeJoin> sources;
    bool constantBitrate = false;
    std::uint32_t silenceSeconds = 0;
    bool alwaysWriteVBRHeader = true;
  };
  const Case cases[] = {
      {"fresh Info frame", {test::JoinSource(cbr), test::JoinSource(cbr)}, true},
      {"fresh Xing frame, silence between",
       {test::JoinSource(cbr), test::JoinSource(cbr)},
       true,
       2},
      {"no VBR frame", {test::JoinSource(cbr), test::JoinSource(cbr)}, true, 0, false},
      {"Xing first, Info later, tags", {test::JoinSource(xing), test::JoinSource(info)}},
      {"Info first, Xing later, tags", {test::JoinSource(info), test::JoinSource(xing)}},
      {"frameless sources are skipped",
       {test::JoinSource(noise), test::JoinSource(info), test::JoinSource(noise),
        test::JoinSource(xing)}},
      {"cue tracks",
       {test::JoinSource(info, 0, perFrame * 10),
        test::JoinSource(info, perFrame * 10, perFrame * 7),
        test::JoinSource(info, perFrame * 17, 0)}},
      {"Layer II", {test::JoinSource(layer2), test::JoinSource(layer2), test::JoinSource(layer2)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::JoinSetup setup;
    setup.sources = c.sources;
    setup.outputPath = (dir / "joined.mp3").string();
    setup.allConstantBitrate = c.constantBitrate;
    setup.settings.joinSilenceSeconds = c.silenceSeconds;
    setup.settings.alwaysWriteVBRHeader = c.alwaysWriteVBRHeader;
    const Outcome first = Join(setup, kScannedFirst, dir);
    const Outcome whileScanning = Join(setup, kWhileScanning, dir);
    ASSERT_TRUE(first.ok);
    ASSERT_TRUE(first.output);
    EXPECT_TRUE(whileScanning == first);
    EXPECT_EQ(whileScanning.problems, first.problems);
    EXPECT_EQ(whileScanning.joinedLengths, first.joinedLengths);
  }
}

TEST(JoinWhileScanning, AJoinThatFailsLeavesNoOutputAsWhenScannedFirst) {
  test::TempDir dir;
  const fs::path a = test::GetFixture(Fixture::kMpeg1L3Cbr128Stereo);
  const fs::path b = test::GetFixture(Fixture::kMpeg1L3VbrStereo);
  const std::string joined = (dir / "joined.mp3").string();
  struct Case {
    const char* what;
    std::vector<std::string> sources;
    std::string output;
    int fileExists = kFileExistsRename;
    bool existing = false;
    bool cancelAtLastSource = false;
  };
  const Case cases[] = {
      {"a later source cannot be opened", {a, b, (dir / "gone.mp3").string()}, joined},
      {"the output exists", {a, b}, joined, kFileExistsStop, true},
      // A full disk is a system test (a real full file system): the output is written under
      // a temporary name, so a link to /dev/full under its name never sees the writes.
      {"cancelled while the last source is scanned",
       {a, b, a, b},
       joined,
       kFileExistsRename,
       false,
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    test::JoinSetup setup;
    for (const std::string& source : c.sources)
      setup.sources.push_back(test::JoinSource(
          source == c.sources.back() && !fs::exists(source) ? a : fs::path(source)));
    setup.sources.back().path = c.sources.back();
    setup.outputPath = c.output;
    setup.settings.whenOutputExists = static_cast<std::int16_t>(c.fileExists);
    if (c.cancelAtLastSource) {
      const std::size_t last = c.sources.size();
      setup.onEvent = [last, seen = std::size_t{0}](
                          CConversionTask& task, const test::RecordingSink::Event& event) mutable {
        if (event.kind == test::RecordingSink::Kind::kCell && event.column == kCellSource &&
            ++seen == last) {
          TaskState running = TaskState::kRunning;
          task.state.compare_exchange_strong(running, TaskState::kFailed);
        }
      };
    }
    // A failed join leaves no output, and an existing file as it was.
    const auto prepare = [&] {
      if (c.existing)
        test::WriteFileBytes(joined, {'o', 'l', 'd'});
    };
    prepare();
    const Outcome first = Join(setup, kScannedFirst, dir);
    prepare();
    const Outcome whileScanning = Join(setup, kWhileScanning, dir);
    EXPECT_FALSE(first.ok);
    EXPECT_TRUE(whileScanning == first);
    EXPECT_EQ(whileScanning.problems, first.problems);
    if (c.existing)
      EXPECT_EQ(whileScanning.output, (Bytes{'o', 'l', 'd'}));
    else
      EXPECT_FALSE(whileScanning.output);
    EXPECT_FALSE(fs::exists(dir / "joined (2).mp3"));
  }
}

TEST(JoinWhileScanning, AnOutputNamedLikeASourceNeverWritesOverIt) {
  // The output is created after the first source is scanned, before the later ones are.
  test::TempDir dir;
  fs::copy_file(test::GetFixture(Fixture::kMpeg1L3Cbr128Stereo), dir / "a.mp3");
  fs::copy_file(test::GetFixture(Fixture::kMpeg1L3VbrStereo), dir / "b.mp3");
  const Bytes b = test::ReadFileBytes(dir / "b.mp3");
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(dir / "a.mp3"), test::JoinSource(dir / "b.mp3")};
  setup.outputPath = (dir / "b.mp3").string();
  setup.settings.whenOutputExists = kFileExistsOverwrite;
  setup.joinOptions = kWhileScanning;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.EndedOk());
  EXPECT_EQ(test::ReadFileBytes(dir / "b.mp3"), b);
  EXPECT_EQ(run.task.outputPath, (dir / "b (2).mp3").string());
}

}  // namespace
}  // namespace sundrel
