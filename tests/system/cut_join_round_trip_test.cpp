// End to end through the models: a folder loaded by the file loader, cut by the cut
// builder and the job runner with the real task bodies, the pieces loaded again and joined
// back losslessly; the joined audio frames must be the source's, byte for byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/job_builders.h"
#include "app/shell/job_runner.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/cue_sheet_writer.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"
#include "tests/system/quiet_loader_listener.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using Frames = std::vector<std::vector<std::uint8_t>>;

// Every audio frame of a file (its VBR information frame left out), as bytes.
Frames AudioFrames(const fs::path& file) {
  // The whole file is read once so that each frame can be sliced out of it by the offset and
  // length the frame walk reports.
  const std::vector<std::uint8_t> bytes = test::ReadFileBytes(file);
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  Frames frames;
  // The walk starts at the first audio frame the facts report, so the VBR information frame is
  // skipped. Each step asks the source for the frame after the previous one and stops when no
  // frame is returned.
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = source.LocateFrame(FrameSearch::Next, &*frame)) {
    // Checks that each frame lies inside the file before its bytes are copied.
    EXPECT_LE(frame->offset + frame->frameLength, bytes.size());
    const auto begin = bytes.begin() + static_cast<std::ptrdiff_t>(frame->offset);
    frames.emplace_back(begin, begin + frame->frameLength);
  }
  return frames;
}

using test::CQuietListener;

// Wait blocks until the loader has finished, so the list is complete before the caller reads its
// size or rows.
void LoadFolder(CFileList& list, const fs::path& folder) {
  CQuietListener listener;
  CFileLoader loader(list, listener);
  loader.AddFolder(folder, false, LoadOptions{});
  loader.Wait();
}

// Runs a plan with the real bodies until every task has ended; returns the counters.
JobCounters RunToTheEnd(CJobPlan plan) {
  JobRunnerOptions options;
  // With no start delay, the tasks begin at once, which keeps the run short.
  options.startDelayMs = 0;
  // No ports are given to the runner, so nothing it reports can reach a prompt.
  CJobRunner runner(std::move(plan), nullptr, nullptr, nullptr, options);
  EXPECT_EQ(runner.RunUntilEnded(), JobPhase::kEnded);
  // A task can be counted as done and still have logged an error, so every row's log is scanned as
  // well.
  for (std::size_t row = 0; row < runner.taskCount(); ++row) {
    for (const LogLineItem& line : runner.log().roots()[row].lines)
      EXPECT_NE(line.level, LogLevel::kError) << line.text;
  }
  return runner.counters();
}

// Every call encodes the same 20-second stereo WAV at 44100 Hz, so sources made with different
// encoders hold the same audio.
fs::path TwentySecondFixture(const std::string& name, const std::string& program,
                             const std::vector<std::string>& args) {
  // At 1152 samples per frame, 20 s is 882000 / 1152 ≈ 765.6 frames, which is why the frame-count
  // checks below ask for more than 700.
  const fs::path wav =
      test::MakeWav("round_trip_20s.wav", 44100, 2, {"synth", "20", "sine", "440", "sine", "660"});
  return test::MakeEncoded(name, wav, program, args);
}

TEST(CutJoinRoundTrip, CutFolderWithPatternThenJoinPiecesLosslessly) {
  test::TempDir work;
  const fs::path sources = work / "sources";
  fs::create_directories(sources);
  // The three sources are a constant-bitrate Layer III stream, a Layer II stream and a VBR Layer
  // III stream. The cut and the join must be lossless for each kind.
  const fs::path cbr = TwentySecondFixture("round_trip_cbr.mp3", "lame", {"-b", "128"});
  const fs::path layer2 = TwentySecondFixture("round_trip_l2.mp2", "twolame", {"-b", "192"});
  fs::copy_file(cbr, sources / "tone.mp3");
  fs::copy_file(layer2, sources / "chord.mp2");
  const fs::path vbr = TwentySecondFixture("round_trip_vbr.mp3", "lame", {"-V", "0"});
  fs::copy_file(vbr, sources / "varied.mp3");
  // This snapshot is compared at the end, so the test fails if cutting or joining touched a
  // source.
  const std::vector<std::uint8_t> originalBytes = test::ReadFileBytes(sources / "tone.mp3");

  CFileList list;
  LoadFolder(list, sources);
  ASSERT_EQ(list.size(), 3u);

  CSettings settings;
  settings.cutMode = 0;
  // 20 s in 7 s pieces gives three pieces of 7, 7 and 6 s, which is why Part 001 and Part 003 are
  // expected.
  settings.pieceLengthMs = 7000;
  settings.cutOutputFolder = (work / "cut").string() + "/";
  settings.joinOutputFolder = (work / "joined").string() + "/";
  // The backslash in the pattern puts each source's pieces in a folder named after the source, as
  // the paths checked under cut/<stem> show.
  const std::vector<std::string> patterns = {"[Source Filename]\\Part [Section Number]"};
  test::CScriptedPrompts prompts;
  // One cut task is built per list row. No message may be shown while building, because the
  // scripted prompts would record it.
  CJobPlan cut = CutFiles({list, settings, patterns, prompts}, JobRows::All(list));
  ASSERT_EQ(cut.tasks.size(), 3u);
  EXPECT_TRUE(prompts.messages.empty());
  const JobCounters cutCounters = RunToTheEnd(std::move(cut));
  EXPECT_EQ(cutCounters.done, 3);
  EXPECT_EQ(cutCounters.error, 0);

  // Each stem's pieces are loaded from its own folder and joined back. The joined frames are then
  // compared with that stem's source.
  for (const std::string stem : {"tone", "chord", "varied"}) {
    SCOPED_TRACE(stem);
    const fs::path pieces = work / "cut" / stem;
    // A Layer II source's pieces keep its extension.
    const std::string extension = stem == "chord" ? ".mp2" : ".mp3";
    ASSERT_TRUE(fs::exists(pieces / ("Part 001" + extension)));
    EXPECT_TRUE(fs::exists(pieces / ("Part 003" + extension)));

    CFileList pieceList;
    LoadFolder(pieceList, pieces);
    // At least the three 7-second pieces must have loaded.
    ASSERT_GE(pieceList.size(), 3u);
    CSettings joinSettings = settings;
    // The join's default name is set to the stem, so the joined file is joined/<stem> with the
    // source's own extension.
    joinSettings.joinDefaultName = stem;
    CJobPlan join =
        JoinFiles({pieceList, joinSettings, patterns, prompts}, JobRows::All(pieceList), true);
    ASSERT_EQ(join.tasks.size(), 1u);
    const JobCounters joinCounters = RunToTheEnd(std::move(join));
    EXPECT_EQ(joinCounters.done, 1);

    const fs::path source = sources / (stem + (stem == "chord" ? ".mp2" : ".mp3"));
    const Frames original = AudioFrames(source);
    // A Layer II join keeps its layer's extension.
    const Frames joined =
        AudioFrames(work / "joined" / (stem + (stem == "chord" ? ".mp2" : ".mp3")));
    ASSERT_GT(original.size(), 700u);
    // Equal counts and equal bytes for each frame mean no frame was dropped, repeated or altered
    // at the piece boundaries.
    ASSERT_EQ(joined.size(), original.size());
    for (std::size_t i = 0; i < original.size(); ++i)
      ASSERT_EQ(joined[i], original[i]) << "frame " << i;
  }
  EXPECT_EQ(test::ReadFileBytes(sources / "tone.mp3"), originalBytes);
}

// Loads the cue sheet `sheet` (one row per track).
void LoadCueSheet(CFileList& list, const fs::path& sheet) {
  CQuietListener listener;
  CFileLoader loader(list, listener);
  ASSERT_TRUE(loader.AddCueSheets({sheet}, LoadOptions{}));
  loader.Wait();
}

// The audio frames of `files`, one after the other.
Frames Concatenated(const std::vector<fs::path>& files) {
  Frames all;
  for (const fs::path& file : files) {
    const Frames frames = AudioFrames(file);
    all.insert(all.end(), frames.begin(), frames.end());
  }
  return all;
}

TEST(CutJoinRoundTrip, AdjacentSectionsAndCueTracksHoldEveryFrameOnce) {
  // A VBR stream without its Xing frame: its length is known only by walking its frames.
  test::TempDir work;
  const fs::path sources = work / "sources";
  fs::create_directories(sources);
  fs::copy_file(TwentySecondFixture("round_trip_vbr_no_xing.mp3", "lame", {"-t", "-V", "2"}),
                sources / "tone.mp3");
  // These source frames are the reference for the adjacent-section, cue-track and join checks
  // below.
  const Frames original = AudioFrames(sources / "tone.mp3");
  ASSERT_GT(original.size(), 700u);
  const std::vector<std::string> patterns = {"[Source Filename] [Section Number]"};
  test::CScriptedPrompts prompts;

  {
    SCOPED_TRACE("two cut sections that meet at 7.3 s");
    CFileList list;
    LoadFolder(list, sources);
    ASSERT_EQ(list.size(), 1u);
    CSettings settings;
    settings.cutOutputFolder = (work / "sections").string() + "/";
    // 44100 × 73 / 10 = 321930 samples, which is 7.3 s.
    const std::uint64_t boundary = 44100 * 73 / 10;  // per channel
    // Each span is a start and a length in samples. The second span starts at 321930 and runs
    // 321930 more, to 643860, which is 14.6 s.
    const std::vector<SectionSpan> spans = {{0, boundary}, {boundary, boundary}};
    RunToTheEnd(CutFiles({list, settings, patterns, prompts}, JobRows::All(list), spans, true));
    const Frames first = AudioFrames(work / "sections" / "tone 001.mp3");
    const Frames second = AudioFrames(work / "sections" / "tone 002.mp3");
    // 7.3 s is 279.45 frames, 14.6 s 558.9: the sections hold frames 0-278 and 279-558.
    ASSERT_EQ(first.size(), 279u);
    ASSERT_EQ(second.size(), 280u);
    // The first section must be exactly the source's leading frames, and the second must follow on
    // from frame 279 with none skipped or repeated.
    EXPECT_TRUE(std::equal(first.begin(), first.end(), original.begin()));
    EXPECT_TRUE(std::equal(second.begin(), second.end(), original.begin() + 279));
  }

  // Four tracks at uneven times; the last one runs to the end of the file.
  const fs::path sheet = sources / "album.cue";
  {
    // INDEX times are minutes, seconds and CD frames at 75 per second. So 00:03:40 is 3 + 40/75 ≈
    // 3.533 s, which is ≈ 135.26 audio frames.
    const std::string text =
        "FILE \"tone.mp3\" MP3\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"One\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"Two\"\r\n    INDEX 01 00:03:40\r\n"
        "  TRACK 03 AUDIO\r\n    TITLE \"Three\"\r\n    INDEX 01 00:09:12\r\n"
        "  TRACK 04 AUDIO\r\n    TITLE \"Four\"\r\n    INDEX 01 00:15:01\r\n";
    test::WriteFileBytes(sheet, std::vector<std::uint8_t>(text.begin(), text.end()));
  }
  CFileList tracks;
  LoadCueSheet(tracks, sheet);
  ASSERT_EQ(tracks.size(), 4u);
  // The frame count of each track's piece is kept, because the cue sheet written by the later join
  // must place each track at these counts.
  std::vector<std::size_t> trackFrames;
  {
    SCOPED_TRACE("cutting the cue sheet gives exactly the image's frames");
    CSettings settings;
    settings.cutMode = 0;
    // The piece length is far beyond the source's length, so each track's time cut yields a single
    // piece.
    settings.pieceLengthMs = 86399999;  // every track one piece
    settings.cutOutputFolder = (work / "tracks").string() + "/";
    CJobPlan cut =
        CutFiles({tracks, settings, {"[Track Number XX]"}, prompts}, JobRows::All(tracks));
    ASSERT_EQ(cut.tasks.size(), 4u);
    EXPECT_EQ(RunToTheEnd(std::move(cut)).done, 4);
    std::vector<fs::path> pieces;
    for (const char* name : {"01.mp3", "02.mp3", "03.mp3", "04.mp3"}) {
      pieces.push_back(work / "tracks" / name);
      trackFrames.push_back(AudioFrames(pieces.back()).size());
    }
    const Frames all = Concatenated(pieces);
    // Joined end to end, the four track pieces must equal the source frame for frame. A frame kept
    // by two tracks or by none would break this.
    ASSERT_EQ(all.size(), original.size());
    EXPECT_TRUE(all == original);

    SCOPED_TRACE("joining the pieces back");
    CFileList pieceList;
    LoadFolder(pieceList, work / "tracks");
    ASSERT_EQ(pieceList.size(), 4u);
    settings.joinOutputFolder = (work / "joined").string() + "/";
    settings.joinDefaultName = "pieces";
    // The four pieces loaded from disk are joined into pieces.mp3, which must again be the
    // source's frames.
    EXPECT_EQ(RunToTheEnd(JoinFiles({pieceList, settings, patterns, prompts},
                                    JobRows::All(pieceList), true))
                  .done,
              1);
    EXPECT_TRUE(AudioFrames(work / "joined" / "pieces.mp3") == original);
  }
  {
    SCOPED_TRACE("joining the cue tracks themselves, with a cue sheet");
    CSettings settings;
    // Here the joined inputs are the cue-track rows themselves, not files cut from them. A cue
    // sheet named after the output is written beside it.
    settings.joinMode = 1;
    settings.writeCueSheet = true;
    settings.joinOutputFolder = (work / "joined").string() + "/";
    settings.joinDefaultName = "tracks";
    EXPECT_EQ(
        RunToTheEnd(JoinFiles({tracks, settings, patterns, prompts}, JobRows::All(tracks), true))
            .done,
        1);
    EXPECT_TRUE(AudioFrames(work / "joined" / "tracks.mp3") == original);
    const auto cue = test::ReadFileBytes(work / "joined" / "tracks.cue");
    const std::string text(cue.begin(), cue.end());
    // Each track starts where the frames of the tracks before it end (3:40 is frame 135.26:
    // 135 frames, 3.527 s, "00:03:39"), not where the source sheet said.
    ASSERT_EQ(trackFrames.size(), 4u);
    // Holds the running frame total, which is where the next track must start in the written
    // sheet.
    std::size_t before = 0;
    for (std::size_t frames : trackFrames) {
      // Audio frames are turned into CD frames as frames × 1152 × 75 / 44100, then rounded. For
      // 135 frames: 135 × 1152 × 75 / 44100 ≈ 264.49, which rounds to 264 CD frames, or 00:03:39.
      const auto cdFrames = static_cast<std::uint64_t>(std::llround(before * 1152 * 75 / 44100.0));
      EXPECT_NE(text.find("INDEX 01 " + CuePosition(cdFrames) + "\r\n"), std::string::npos)
          << before << "\n"
          << text;
      before += frames;
    }
  }
}

TEST(CutJoinRoundTrip, WholeFilesWithoutALengthHeaderAreCutAndJoinedWhole) {
  // Files whose first frame says nothing of their length: a VBR stream without its Xing
  // frame that ends quietly (its loud first frame makes it look far shorter), and a
  // Fraunhofer VBRI file (libmpg123 reads no VBRI header).
  test::TempDir work;
  const fs::path sources = work / "sources";
  fs::create_directories(sources);
  const fs::path wav = test::MakeWav("round_trip_noise_then_quiet.wav", 44100, 2,
                                     {"synth", "10", "whitenoise", "vol", "0.3", "pad", "0", "8"});
  fs::copy_file(
      test::MakeEncoded("round_trip_noise_then_quiet.mp3", wav, "lame", {"-t", "-V", "2"}),
      sources / "a.mp3");
  // Two copies of one file make a join whose expected length is exactly twice the file's frame
  // count.
  fs::copy_file(sources / "a.mp3", sources / "b.mp3");
  const Frames one = AudioFrames(sources / "a.mp3");
  test::CScriptedPrompts prompts;
  const std::vector<std::string> patterns = {"[Source Filename] [Section Number]"};

  CFileList list;
  LoadFolder(list, sources);
  ASSERT_EQ(list.size(), 2u);
  CSettings settings;
  settings.joinOutputFolder = (work / "joined").string() + "/";
  settings.joinDefaultName = "both";
  EXPECT_EQ(
      RunToTheEnd(JoinFiles({list, settings, patterns, prompts}, JobRows::All(list), true)).done,
      1);
  // Twice the frames shows both sources were copied whole, even though their first frame gives no
  // length.
  EXPECT_EQ(AudioFrames(work / "joined" / "both.mp3").size(), 2 * one.size());

  // With cutMode 1 and a count of 2, each source is cut into two pieces. Each source must yield
  // exactly two halves that together are the whole file.
  settings.cutMode = 1;
  settings.pieceCount = 2;
  settings.cutOutputFolder = (work / "halves").string() + "/";
  RunToTheEnd(CutFiles({list, settings, patterns, prompts}, JobRows::All(list)));
  EXPECT_TRUE(fs::exists(work / "halves" / "a 001.mp3"));
  EXPECT_TRUE(fs::exists(work / "halves" / "a 002.mp3"));
  EXPECT_FALSE(fs::exists(work / "halves" / "a 003.mp3")) << "two pieces for a count of 2";
  EXPECT_TRUE(Concatenated({work / "halves" / "a 001.mp3", work / "halves" / "a 002.mp3"}) == one);

  const fs::path vbri = test::CorpusDir() / "node-taglib-sharp" / "sample_props_vbri.mp3";
  test::TempDir vbriWork;
  fs::create_directories(vbriWork / "in");
  fs::copy_file(vbri, vbriWork / "in" / "a.mp3");
  fs::copy_file(vbri, vbriWork / "in" / "b.mp3");
  CFileList vbriList;
  LoadFolder(vbriList, vbriWork / "in");
  ASSERT_EQ(vbriList.size(), 2u);
  // joinDefaultName is still "both" from above, so this join also writes both.mp3, now in the VBRI
  // work folder.
  settings.joinOutputFolder = (vbriWork / "out").string() + "/";
  EXPECT_EQ(
      RunToTheEnd(JoinFiles({vbriList, settings, patterns, prompts}, JobRows::All(vbriList), true))
          .done,
      1);
  EXPECT_EQ(AudioFrames(vbriWork / "out" / "both.mp3").size(), 2 * AudioFrames(vbri).size());
}

TEST(CutJoinRoundTrip, SameAsSourceNeverWritesOverAnMp3Source) {
  test::TempDir work;
  const fs::path source = work / "tone.mp3";
  fs::copy_file(TwentySecondFixture("round_trip_cbr.mp3", "lame", {"-b", "128"}), source);
  const std::vector<std::uint8_t> originalBytes = test::ReadFileBytes(source);

  CFileList list;
  LoadFolder(list, work.path());
  ASSERT_EQ(list.size(), 1u);
  CSettings settings;
  settings.pieceLengthMs = 7000;
  // Pieces are written beside the source. The pattern below then makes every piece's name the
  // source's own name.
  settings.cutBesideSource = 1;
  // Both the overwrite and the rename setting are tried. Neither may replace the source, though
  // the planned output path is the source itself.
  for (int fileExists : {1, 0}) {  // overwrite, then rename
    SCOPED_TRACE(fileExists);
    settings.whenOutputExists = static_cast<std::int16_t>(fileExists);
    // A pattern without section tokens: every piece's name is the source's own.
    const std::vector<std::string> patterns = {"[Source Filename]"};
    test::CScriptedPrompts prompts;
    CJobPlan plan = CutFiles({list, settings, patterns, prompts}, JobRows::All(list));
    ASSERT_EQ(plan.tasks.size(), 1u);
    // The plan names the source as its output, so only the task body stands between the pieces and
    // the source's bytes.
    EXPECT_EQ(plan.tasks[0]->outputPath, source.string());
    RunToTheEnd(std::move(plan));
    // After each run the source must be byte for byte as it was.
    EXPECT_EQ(test::ReadFileBytes(source), originalBytes);
  }
  // The pieces went beside it under free names.
  EXPECT_TRUE(fs::exists(work / "tone (2).mp3"));
}

}  // namespace
}  // namespace sundrel
