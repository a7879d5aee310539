// A long source is cut by time while its frames are still being walked: the first pieces are
// written under the piece count the file list's length gives. Whatever that count, and
// whatever goes wrong, the outputs must be those of the cut planned first and written after.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "engine/tasks/cut_plan.h"
#include "engine/tasks/lossless_cutter.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/task_events.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/cut_test_support.h"
#include "tests/tasks/numbered_frames.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CutRun;
using test::CutSetup;
using test::NumberedFrames;

constexpr LosslessCutOptions kPlannedFirst{std::numeric_limits<std::uint64_t>::max()};
constexpr LosslessCutOptions kWhileWalking{0};

// The names hold the piece count, so a wrong expectation gives wrong names.
std::string CountedPattern(const test::TempDir& dir) {
  return (dir.path() / "p[Section Number] of [Section Count].mp3").string();
}

// What a cut leaves behind and says.
struct Outcome {
  bool ok = false;
  std::vector<std::string> written;  // file names, in order
  std::map<std::string, std::vector<std::uint8_t>> folder;
  // Warning and error lines without their time stamps and output folders.
  std::vector<std::string> problems;
  std::vector<std::string> outputCells;

  bool operator==(const Outcome& other) const {
    return ok == other.ok && written == other.written && folder == other.folder &&
           problems == other.problems;
  }
};

std::string WithoutStamp(const std::string& line) {
  // "<Month> <dd>, <yyyy> <hh:mm:ss>   <text>"
  const auto at = line.find("   ");
  return at == std::string::npos ? line : line.substr(line.find_first_not_of(' ', at));
}

// Cuts with `options`; `prepare` readies the (empty) output folder, `adjust` the run.
template <typename Prepare, typename Adjust>
Outcome Cut(CutSetup setup, const LosslessCutOptions& options, Prepare prepare, Adjust adjust) {
  test::TempDir dir;
  prepare(dir);
  setup.outputPattern = CountedPattern(dir);
  setup.cutOptions = options;
  CutRun run(setup);
  adjust(run);
  run.Run();
  Outcome outcome;
  outcome.ok = run.task.State() == TaskState::kFinished;
  for (const auto& file : run.task.writtenFiles)
    outcome.written.push_back(fs::path(file).filename().string());
  for (const auto& entry : fs::directory_iterator(dir.path()))
    outcome.folder[entry.path().filename().string()] = test::ReadFileBytes(entry.path());
  for (const auto level : {LogLevel::kWarning, LogLevel::kError})
    for (std::string line : run.LogLines(level)) {
      // The folders differ from run to run.
      const std::string folder = dir.path().string() + "/";
      for (auto at = line.find(folder); at != std::string::npos; at = line.find(folder))
        line.erase(at, folder.size());
      outcome.problems.push_back(WithoutStamp(line));
    }
  for (const auto& cell : run.sink.Of(test::RecordingSink::Kind::kCell))
    if (cell.column == kCellOutput)
      outcome.outputCells.push_back(fs::path(cell.texts.at(0)).filename().string());
  EXPECT_EQ(run.sink.Of(test::RecordingSink::Kind::kFinished).size(), 1u);
  return outcome;
}

Outcome Cut(const CutSetup& setup, const LosslessCutOptions& options,
            std::int64_t totalSamplesFactorPercent = 100) {
  return Cut(
      setup, options, [](const test::TempDir&) {},
      [&](CutRun& run) {
        run.task.totalSamples = run.task.totalSamples * totalSamplesFactorPercent / 100;
      });
}

// Whether a piece was written under a count other than `count` at some time.
bool WroteUnderAnotherCount(const Outcome& outcome, std::size_t count) {
  const std::string right = " of " + std::to_string(count) + ".mp3";
  for (const auto& name : outcome.outputCells)
    if (name.find(right) == std::string::npos)
      return true;
  return false;
}

TEST(CutWhileWalking, GivesThePlannedCutWhateverCountWasExpected) {
  test::TempDir sources;
  std::vector<fs::path> files;
  for (const auto fixture : test::AllFixtures())
    files.push_back(test::GetFixture(fixture));
  files.push_back(NumberedFrames(sources.path() / "numbered.mp3", 3000));
  struct Case {
    const char* what;
    std::int64_t totalPercent;  // of the file list's length, which the expectation comes from
    enum { kWholeFile, kSection, kWholePiecesToTheEnd } part;
  };
  const Case cases[] = {
      {"length as walked", 100, Case::kWholeFile},
      {"length too short", 60, Case::kWholeFile},
      {"length too long", 260, Case::kWholeFile},
      {"a section", 100, Case::kSection},
      // The last piece closes with the last frame: it must still keep the encoder padding.
      {"whole pieces to the end", 100, Case::kWholePiecesToTheEnd},
  };
  for (const auto& file : files) {
    for (const auto& c : cases) {
      SCOPED_TRACE(file.filename().string() + ": " + c.what);
      CutSetup setup(file, "");
      setup.settings.cutMode = kCutByTime;
      setup.settings.pieceLengthMs = 1000;
      const test::SourceStream s = test::ReadSourceStream(file);
      const std::int64_t perFrame = std::int64_t{s.samplesPerFrame} * s.channels;
      if (c.part == Case::kSection) {
        setup.startSample = perFrame * 7;
        setup.lengthSamples = perFrame * (s.audioFrames / 2);
      } else if (c.part == Case::kWholePiecesToTheEnd) {
        // The section starts where the last of the pieces that fit ends before the file's end.
        const PieceGrid grid =
            TimeGrid(0, s.channels, s.sampleRate, setup.settings.pieceLengthMs, s.samplesPerFrame);
        std::int64_t whole = 0;
        for (std::int64_t k = 1; grid.PieceStart(k) <= s.audioFrames; ++k)
          whole = grid.PieceStart(k);
        setup.startSample = perFrame * (s.audioFrames - whole);
      }
      const Outcome planned = Cut(setup, kPlannedFirst, c.totalPercent);
      const Outcome walking = Cut(setup, kWhileWalking, c.totalPercent);
      ASSERT_TRUE(planned.ok);
      EXPECT_GE(planned.written.size(), 2u);
      EXPECT_TRUE(walking == planned);
      EXPECT_EQ(walking.written, planned.written);
      if (c.totalPercent != 100 && planned.written.size() >= 4) {
        EXPECT_TRUE(WroteUnderAnotherCount(walking, planned.written.size()))
            << "the pieces were not written while walking";
      }
    }
  }
}

TEST(CutWhileWalking, ANameThatCannotBeUsedWaitsForTheWalksCount) {
  test::TempDir sources;
  const fs::path source = NumberedFrames(sources.path() / "numbered.mp3", 3000);
  CutSetup setup(source, "");
  setup.settings.cutMode = kCutByTime;
  setup.settings.pieceLengthMs = 10000;  // 385 frames a piece: 3000 frames make 8
  const std::vector<std::uint8_t> old = {'o', 'l', 'd'};
  struct Case {
    const char* what;
    int fileExists;
    std::int64_t totalPercent;
    const char* existing;
    bool ok;
  };
  const Case cases[] = {
      // Expected 16 pieces: the first name the cut tries exists only under that count.
      {"stop, name of the expected count", kFileExistsStop, 200, "p001 of 016.mp3", true},
      {"rename, name of the expected count", kFileExistsRename, 200, "p001 of 016.mp3", true},
      {"stop, name of the walked count", kFileExistsStop, 100, "p002 of 008.mp3", false},
      {"stop, walked count, wrong expectation", kFileExistsStop, 200, "p002 of 008.mp3", false},
      {"rename, name of the walked count", kFileExistsRename, 200, "p002 of 008.mp3", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    setup.settings.whenOutputExists = static_cast<std::int16_t>(c.fileExists);
    setup.settings.numberDigits = 3;
    const auto prepare = [&](const test::TempDir& dir) {
      test::WriteFileBytes(dir.path() / c.existing, old);
    };
    const auto adjust = [&](CutRun& run) {
      run.task.totalSamples = run.task.totalSamples * c.totalPercent / 100;
    };
    const Outcome planned = Cut(setup, kPlannedFirst, prepare, adjust);
    const Outcome walking = Cut(setup, kWhileWalking, prepare, adjust);
    EXPECT_EQ(planned.ok, c.ok);
    EXPECT_TRUE(walking == planned);
    EXPECT_EQ(walking.problems, planned.problems);
    EXPECT_EQ(walking.folder.at(c.existing), old);
  }
}

TEST(CutWhileWalking, AFailureLeavesOnlyPiecesUnderTheWalkedCount) {
  test::TempDir sources;
  const fs::path source = NumberedFrames(sources.path() / "numbered.mp3", 3000);
  CutSetup setup(source, "");
  setup.settings.cutMode = kCutByTime;
  setup.settings.pieceLengthMs = 10000;
  setup.settings.numberDigits = 3;
  const auto failSecondTags = [](CutRun& run) {
    run.task.retagOutput = [](const std::string& path, std::uint64_t, bool) -> std::string {
      return path.find("p002 ") != std::string::npos ? "no room" : "";
    };
  };
  {
    SCOPED_TRACE("the expected count is the walk's: as planned, the finished piece stays");
    const Outcome planned = Cut(
        setup, kPlannedFirst, [](const test::TempDir&) {}, failSecondTags);
    const Outcome walking = Cut(
        setup, kWhileWalking, [](const test::TempDir&) {}, failSecondTags);
    EXPECT_FALSE(planned.ok);
    EXPECT_EQ(planned.written, std::vector<std::string>{"p001 of 008.mp3"});
    EXPECT_TRUE(walking == planned);
  }
  {
    SCOPED_TRACE("another count was expected: no piece keeps a wrong name");
    const Outcome walking = Cut(
        setup, kWhileWalking, [](const test::TempDir&) {},
        [&](CutRun& run) {
          failSecondTags(run);
          run.task.totalSamples *= 2;
        });
    EXPECT_FALSE(walking.ok);
    ASSERT_EQ(walking.problems.size(), 2u);
    EXPECT_EQ(walking.problems[0].find("Error writing the tags of p002 of "), 0u);
    for (const auto& [name, bytes] : walking.folder)
      EXPECT_NE(name.find(" of 008.mp3"), std::string::npos) << name;
    EXPECT_EQ(walking.folder.size(), walking.written.size());
  }
}

TEST(CutWhileWalking, ACancelLeavesOnlyFinishedPiecesUnderTheWalkedCount) {
  test::TempDir sources;
  const fs::path source = NumberedFrames(sources.path() / "numbered.mp3", 20000);
  for (const int delayUs : {0, 200, 1000, 3000, 10000}) {
    SCOPED_TRACE(delayUs);
    test::TempDir dir;
    CutSetup setup(source, CountedPattern(dir));
    setup.settings.cutMode = kCutByTime;
    setup.settings.pieceLengthMs = 10000;
    setup.settings.numberDigits = 3;
    setup.cutOptions = kWhileWalking;
    CutRun run(setup);
    run.task.totalSamples *= 2;
    run.Start();
    std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
    // As the runner cancels: the job stops, then the task.
    run.job.running = false;
    TaskState expected = TaskState::kRunning;
    run.task.state.compare_exchange_strong(expected, TaskState::kFailed);
    run.Wait();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(dir.path()))
      left.push_back(entry.path().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> written = run.task.writtenFiles;
    std::sort(written.begin(), written.end());
    EXPECT_EQ(left, written);
    // 20000 frames in pieces of 382.8125: 52 whole ones and 94 frames.
    for (const auto& file : written)
      EXPECT_NE(file.find(" of 053.mp3"), std::string::npos) << file;
  }
}

}  // namespace
}  // namespace sundrel
