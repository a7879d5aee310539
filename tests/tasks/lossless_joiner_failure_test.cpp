// How the lossless joiner ends when it cannot, or must not, finish: existing outputs,
// sources that are outputs, sources without audio, cancellation, and failing writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/tasks/lossless_joiner.h"
#include "tests/tasks/join_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::Bytes;
using test::Fixture;

fs::path SourceA() {
  return test::GetFixture(Fixture::kMpeg1L3Cbr128Stereo);
}
fs::path SourceB() {
  return test::GetFixture(Fixture::kMpeg1L3VbrStereo);
}

TEST(LosslessJoinFailure, ExistingOutputIsRenamedOrStopsTheTask) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "a.mp3", {'o', 'l', 'd'});
  test::WriteFileBytes(dir / "a (2).mp3", {'o', 'l', 'd'});
  for (int fileExists : {0, 2}) {
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(SourceA()), test::JoinSource(SourceB())};
    setup.outputPath = (dir / "a.mp3").string();
    setup.settings.whenOutputExists = static_cast<std::int16_t>(fileExists);
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    if (fileExists == 0) {
      EXPECT_TRUE(run.EndedOk());
      EXPECT_EQ(run.task.outputPath, (dir / "a (3).mp3").string());
      EXPECT_TRUE(fs::exists(dir / "a (3).mp3"));
      bool posted = false;
      for (const auto& cell : run.sink.Of(test::RecordingSink::Kind::kCell))
        posted |= cell.column == kCellOutput && cell.texts.front() == run.task.outputPath;
      EXPECT_TRUE(posted);
    } else {
      EXPECT_FALSE(run.EndedOk());
      EXPECT_TRUE(run.HasLog(LogLevel::kError, " File already exists, force to stop: .*/a\\.mp3"));
      EXPECT_FALSE(fs::exists(dir / "a (4).mp3"));
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "a.mp3"), (Bytes{'o', 'l', 'd'}));
  }
}

TEST(LosslessJoinFailure, AnOutputPathThatIsASourceIsNeverWritten) {
  test::TempDir dir;
  fs::copy_file(SourceA(), dir / "first.mp3");
  fs::copy_file(SourceB(), dir / "second.mp3");
  const Bytes before = test::ReadFileBytes(dir / "second.mp3");
  for (int fileExists : {1, 2}) {
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(dir / "first.mp3"), test::JoinSource(dir / "second.mp3")};
    setup.outputPath = (dir / "second.mp3").string();
    setup.settings.whenOutputExists = static_cast<std::int16_t>(fileExists);
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    if (fileExists == 1) {
      EXPECT_TRUE(run.EndedOk());
      EXPECT_EQ(run.task.outputPath, (dir / "second (2).mp3").string());
    } else {
      EXPECT_FALSE(run.EndedOk());
      EXPECT_TRUE(
          run.HasLog(LogLevel::kError, " File already exists, force to stop: .*/second\\.mp3"));
    }
    EXPECT_EQ(test::ReadFileBytes(dir / "second.mp3"), before);
  }
  // A source that is skipped for holding no audio is still a source.
  const std::string words = "not audio";
  test::WriteFileBytes(dir / "notes.mp3", Bytes(words.begin(), words.end()));
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(dir / "first.mp3"), test::JoinSource(dir / "notes.mp3")};
  setup.outputPath = (dir / "notes.mp3").string();
  setup.settings.whenOutputExists = 1;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.EndedOk());
  EXPECT_EQ(run.task.outputPath, (dir / "notes (2).mp3").string());
  EXPECT_EQ(test::ReadFileBytes(dir / "notes.mp3"), Bytes(words.begin(), words.end()));
}

TEST(LosslessJoinFailure, SourcesWithoutFramesAreSkippedWithAWarning) {
  test::TempDir dir;
  const std::string junk = "no audio here, just words\n";
  test::WriteFileBytes(dir / "junk.mp3", Bytes(junk.begin(), junk.end()));
  test::WriteFileBytes(dir / "empty.mp3", {});

  test::JoinSetup setup;
  setup.sources = {test::JoinSource(dir / "junk.mp3"), test::JoinSource(SourceA()),
                   test::JoinSource(dir / "empty.mp3"), test::JoinSource(SourceB())};
  setup.outputPath = (dir / "joined.mp3").string();
  setup.settings.writeCueSheet = true;
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  EXPECT_TRUE(run.EndedOk());
  EXPECT_TRUE(
      run.HasLog(LogLevel::kWarning, " No MPEG audio frame found in .*/junk\\.mp3, skipped"));
  EXPECT_TRUE(
      run.HasLog(LogLevel::kWarning, " No MPEG audio frame found in .*/empty\\.mp3, skipped"));

  // The output is the two real sources, the first one's info frame in front.
  const Bytes a = test::ReadFileBytes(SourceA());
  const Bytes b = test::ReadFileBytes(SourceB());
  const Bytes out = test::ReadFileBytes(setup.outputPath);
  const Bytes audioA = test::EncoderAudio(a);
  const Bytes audioB = test::EncoderAudio(b);
  const std::size_t vbr = a.size() - audioA.size();
  ASSERT_EQ(out.size(), vbr + audioA.size() + audioB.size());
  EXPECT_TRUE(test::HoldsAt(out, vbr, audioA));
  EXPECT_TRUE(test::HoldsAt(out, vbr + audioA.size(), audioB));
  // The cue sheet lists the sources that were joined.
  const Bytes cue = test::ReadFileBytes(dir / "joined.cue");
  const std::string text(cue.begin(), cue.end());
  EXPECT_EQ(text.find("junk"), std::string::npos);
  EXPECT_NE(text.find("TRACK 02"), std::string::npos);
  EXPECT_EQ(text.find("TRACK 03"), std::string::npos);

  // Nothing at all to join.
  test::JoinSetup none;
  none.sources = {test::JoinSource(dir / "junk.mp3"), test::JoinSource(dir / "empty.mp3")};
  none.outputPath = (dir / "none.mp3").string();
  test::JoinRun nothing(none);
  ASSERT_TRUE(nothing.Run());
  EXPECT_FALSE(nothing.EndedOk());
  EXPECT_TRUE(
      nothing.HasLog(LogLevel::kError, " Nothing to join: no source holds an MPEG audio frame"));
  EXPECT_FALSE(fs::exists(dir / "none.mp3"));
}

TEST(LosslessJoinFailure, AnUnreadableSourceEndsTheTaskWithTheStreamError) {
  test::TempDir dir;
  test::JoinSetup setup;
  setup.sources = {test::JoinSource(SourceA()), test::JoinSource(SourceB())};
  setup.sources[1].path = (dir / "gone.mp3").string();
  setup.outputPath = (dir / "joined.mp3").string();
  test::JoinRun run(setup);
  ASSERT_TRUE(run.Run());
  EXPECT_FALSE(run.EndedOk());
  EXPECT_TRUE(run.HasLog(LogLevel::kError, " open: '.*/gone\\.mp3'\nCan't open the file\\.\n.*"))
      << run.AllLogLines();
  EXPECT_FALSE(fs::exists(dir / "joined.mp3"));
}

TEST(LosslessJoinFailure, CancellingStopsThePassAndLeavesTheSourcesAlone) {
  test::TempDir dir;
  fs::copy_file(SourceA(), dir / "a.mp3");
  fs::copy_file(SourceB(), dir / "b.mp3");
  const Bytes a = test::ReadFileBytes(dir / "a.mp3");
  const Bytes b = test::ReadFileBytes(dir / "b.mp3");

  struct Case {
    const char* name;
    int column;  // the report on which the runner cancels
    std::string text;
  } cases[] = {
      {"during the scan", kCellSource, (dir / "b.mp3").string()},
      {"during the copy", kCellOutput, (dir / "joined.mp3").string()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(dir / "joined.mp3");
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(dir / "a.mp3"), test::JoinSource(dir / "b.mp3")};
    setup.outputPath = (dir / "joined.mp3").string();
    setup.onEvent = [&](CConversionTask& task, const test::RecordingSink::Event& event) {
      if (event.column == c.column && event.texts.front() == c.text) {
        TaskState running = TaskState::kRunning;
        task.state.compare_exchange_strong(running, TaskState::kFailed);
      }
    };
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    EXPECT_FALSE(run.EndedOk());
    EXPECT_EQ(run.task.State(), TaskState::kFailed);
    // Cancelled after the output was created, too: a join cut short is removed, since its
    // VBR frame would describe the whole join.
    EXPECT_FALSE(fs::exists(dir / "joined.mp3"));
    EXPECT_EQ(test::ReadFileBytes(dir / "a.mp3"), a);
    EXPECT_EQ(test::ReadFileBytes(dir / "b.mp3"), b);
  }
}

TEST(LosslessJoinFailure, WriteAndFolderFailuresAreReported) {
  test::TempDir dir;
  test::WriteFileBytes(dir / "file", {'x'});
  struct Case {
    std::string output;
    std::string line;
  } cases[] = {
      {(dir / "file/sub/out.mp3").string(), " Fail to create folder .*/file/sub: Not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.output);
    test::JoinSetup setup;
    setup.sources = {test::JoinSource(SourceA()), test::JoinSource(SourceB())};
    setup.outputPath = c.output;
    setup.settings.whenOutputExists = 1;
    test::JoinRun run(setup);
    ASSERT_TRUE(run.Run());
    EXPECT_FALSE(run.EndedOk());
    EXPECT_TRUE(run.HasLog(LogLevel::kError, c.line)) << run.AllLogLines();
  }
}

}  // namespace
}  // namespace sundrel
