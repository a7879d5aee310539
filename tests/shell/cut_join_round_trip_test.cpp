// End to end through the models: a folder loaded by the file loader, cut by the cut
// builder and the job runner with the real task bodies, the pieces loaded again and joined
// back losslessly; the joined audio frames must be the source's, byte for byte.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/job_builders.h"
#include "app/shell/job_runner.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/source_facts.h"
#include "tests/shell/quiet_loader_listener.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using Frames = std::vector<std::vector<std::uint8_t>>;

// Every audio frame of a file (its VBR information frame left out), as bytes.
Frames AudioFrames(const fs::path& file) {
  // The whole file is read once, so each frame can be sliced out by its offset and length.
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  Frames frames;
  // Each step searches for the next frame after the current one, and the loop ends when none is
  // found.
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = source.LocateFrame(FrameSearch::Next, &*frame)) {
    // This guards the slice below: a frame that runs past the end of the file fails here first.
    EXPECT_LE(frame->offset + frame->frameLength, bytes.size());
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset);
    frames.emplace_back(begin, begin + frame->frameLength);
  }
  return frames;
}

using test::CQuietListener;

void LoadFolder(CFileList& list, const fs::path& folder) {
  CQuietListener listener;
  CFileLoader loader(list, listener);
  loader.AddFolder(folder, false, LoadOptions{});
  // Loading continues after AddFolder returns; Wait blocks until it finishes, so the list size can
  // be checked next.
  loader.Wait();
}

// Runs a plan with the real bodies until every task has ended; returns the counters.
JobCounters RunToTheEnd(CJobPlan plan) {
  JobRunnerOptions options;
  // A zero start delay lets tasks begin at once.
  options.startDelayMs = 0;
  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, options);
  // The run must reach kEnded. Then any error line in any task's log fails the test and shows that
  // line's text.
  EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
  for (std::size_t row = 0; row < runner.taskCount(); ++row) {
    for (const LogLineItem& line : runner.log().roots()[row].lines)
      EXPECT_NE(line.level, kLogError) << line.text;
  }
  return runner.counters();
}

fs::path TwentySecondFixture(const std::string& name, const std::string& program,
                             const std::vector<std::string>& args) {
  // Makes a 20-second, 44100 Hz stereo WAV of two sine tones, then encodes it to `name` with the
  // given program and arguments.
  const fs::path wav =
      test::MakeWav("round_trip_20s.wav", 44100, 2, {"synth", "20", "sine", "440", "sine", "660"});
  return test::MakeEncoded(name, wav, program, args);
}

TEST(CutJoinRoundTrip, CutFolderWithPatternThenJoinPiecesLosslessly) {
  test::TempDir work;
  const fs::path sources = work / "sources";
  fs::create_directories(sources);
  // The three sources are CBR Layer III, Layer II and VBR Layer III, so the cut and join are
  // checked on each kind.
  const fs::path cbr = TwentySecondFixture("round_trip_cbr.mp3", "lame", {"-b", "128"});
  const fs::path layer2 = TwentySecondFixture("round_trip_l2.mp2", "twolame", {"-b", "192"});
  fs::copy_file(cbr, sources / "tone.mp3");
  fs::copy_file(layer2, sources / "chord.mp2");
  const fs::path vbr = TwentySecondFixture("round_trip_vbr.mp3", "lame", {"-V", "0"});
  fs::copy_file(vbr, sources / "varied.mp3");
  // Keeps the source bytes so that the end of the test can check the source was never changed.
  const std::vector<std::uint8_t> originalBytes = test::ReadFileBytes(sources / "tone.mp3");

  CFileList list;
  LoadFolder(list, sources);
  ASSERT_EQ(list.size(), 3u);

  CSettings settings;
  settings.mode = 0;
  // 20 seconds cut into 7000 ms pieces gives three pieces (7, 7 and 6 s), named Part 001 to Part
  // 003.
  settings.length = 7000;
  settings.cutDesDir = (work / "cut").string() + "/";
  settings.joiDesDir = (work / "joined").string() + "/";
  // The pattern puts each source's pieces in a folder named after the source, as in cut/tone/Part
  // 001.mp3.
  const std::vector<std::string> patterns = {"[Source Filename]\\Part [Section Number]"};
  test::CScriptedPrompts prompts;
  // One task per loaded file; no prompt may be raised.
  CJobPlan cut = CutFiles({list, settings, patterns, prompts}, false);
  ASSERT_EQ(cut.tasks.size(), 3u);
  EXPECT_TRUE(prompts.messages.empty());
  const JobCounters cutCounters = RunToTheEnd(std::move(cut));
  EXPECT_EQ(cutCounters.done, 3);
  EXPECT_EQ(cutCounters.error, 0);

  for (const std::string stem : {"tone", "chord", "varied"}) {
    SCOPED_TRACE(stem);
    const fs::path pieces = work / "cut" / stem;
    // A Layer II source's pieces keep its extension.
    const std::string extension = stem == "chord" ? ".mp2" : ".mp3";
    ASSERT_TRUE(fs::exists(pieces / ("Part 001" + extension)));
    EXPECT_TRUE(fs::exists(pieces / ("Part 003" + extension)));

    CFileList pieceList;
    LoadFolder(pieceList, pieces);
    ASSERT_GE(pieceList.size(), 3u);
    CSettings joinSettings = settings;
    // The joined file is named after the stem and lands at joined/<stem>.mp3, even for the Layer
    // II source.
    joinSettings.joiDefName = stem;
    CJobPlan join = JoinFiles({pieceList, joinSettings, patterns, prompts}, false, true);
    ASSERT_EQ(join.tasks.size(), 1u);
    const JobCounters joinCounters = RunToTheEnd(std::move(join));
    EXPECT_EQ(joinCounters.done, 1);

    const fs::path source = sources / (stem + (stem == "chord" ? ".mp2" : ".mp3"));
    const Frames original = AudioFrames(source);
    const Frames joined = AudioFrames(work / "joined" / (stem + ".mp3"));
    // At 1152 samples per frame, 20 s at 44100 Hz is about 765 frames, so more than 700 shows the
    // source is whole.
    ASSERT_GT(original.size(), 700u);
    ASSERT_EQ(joined.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
      ASSERT_EQ(joined[i], original[i]) << "frame " << i;
  }
  // Neither the cut nor the join changed the source file.
  EXPECT_EQ(test::ReadFileBytes(sources / "tone.mp3"), originalBytes);
}

// With cutSameAsSrc set, the plan's output path is the source itself. Under both the overwrite (1)
// and rename (0) settings, the source bytes must stay the same.
TEST(CutJoinRoundTrip, SameAsSourceNeverWritesOverAnMp3Source) {
  test::TempDir work;
  const fs::path source = work / "tone.mp3";
  fs::copy_file(TwentySecondFixture("round_trip_cbr.mp3", "lame", {"-b", "128"}), source);
  const std::vector<std::uint8_t> originalBytes = test::ReadFileBytes(source);

  CFileList list;
  LoadFolder(list, work.path());
  ASSERT_EQ(list.size(), 1u);
  CSettings settings;
  settings.length = 7000;
  settings.cutSameAsSrc = 1;
  for (int fileExists : {1, 0}) {  // overwrite, then rename
    SCOPED_TRACE(fileExists);
    settings.fileExists = static_cast<std::int16_t>(fileExists);
    const std::vector<std::string> patterns;
    test::CScriptedPrompts prompts;
    CJobPlan plan = CutFiles({list, settings, patterns, prompts}, false);
    ASSERT_EQ(plan.tasks.size(), 1u);
    // The plan names the source as its output; the check after the run shows the pieces were
    // written elsewhere.
    EXPECT_EQ(plan.tasks[0]->outputPath, source.string());
    RunToTheEnd(std::move(plan));
    EXPECT_EQ(test::ReadFileBytes(source), originalBytes);
  }
  // The pieces went beside it under free names.
  EXPECT_TRUE(fs::exists(work / "tone (2).mp3"));
}

}  // namespace
}  // namespace sundrel
