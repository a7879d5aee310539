/*
 * Checks the cue sheet helpers on joined sources. CueTrackStarts turns source lengths and the
 * silence between them into CD-frame starts (75 frames per second), and CuePosition prints those
 * starts as MM:SS:FF. CueSheetText builds the CRLF sheet with quoting sanitised, and CueSheetPath
 * picks the .cue file next to the output. CConversionTask::WriteCueSheet combines them and refuses
 * to overwrite the output or a source.
 */
#include "engine/tasks/cue_sheet_writer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/tasks/conversion_task.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

// The path is built from the title, so each title gives a distinct source path.
CFileToBeJoin Source(std::uint64_t lengthSamples, int rate = 44100, int channels = 2,
                     std::string title = "T", std::string artist = "A") {
  CFileToBeJoin s;
  s.path = "/music/" + title + ".mp3";
  s.sampleRate = rate;
  s.channels = channels;
  s.lengthSamples = lengthSamples;
  s.title = std::move(title);
  s.artist = std::move(artist);
  return s;
}

// 44100 Hz × 2 channels × 5 s: lengthSamples counts the samples of all channels together, so this
// is 375 CD frames.
constexpr std::uint64_t kFiveSecondsStereo = 441000;

TEST(CueSheet, TrackStartsAddPreviousLengthsAndSilence) {
  // Each start is the exact time of all earlier sources plus the silence, rounded once. Adding 2 s
  // of silence gives 7 s = 525. Four 10 ms sources start at 0.75, 1.5 and 2.25 frames, which round
  // to 1, 2 and 2. A 0.99265 s silence is 74.45 frames, so 74.
  struct Case {
    const char* name;
    std::vector<CFileToBeJoin> sources;
    double silence;
    std::vector<std::uint64_t> starts;
  } cases[] = {
      {"two 5 s sources", {Source(kFiveSecondsStereo), Source(kFiveSecondsStereo)}, 0, {0, 375}},
      {"with 2 s of silence",
       {Source(kFiveSecondsStereo), Source(kFiveSecondsStereo)},
       2,
       {0, 525}},
      {"5, 10 and 20 s",
       {Source(kFiveSecondsStereo), Source(2 * kFiveSecondsStereo), Source(4 * kFiveSecondsStereo)},
       0,
       {0, 375, 1125}},
      {"100 mono samples count as 0 frames", {Source(100, 44100, 1), Source(1)}, 0, {0, 0}},
      {"a source without a format counts 0", {Source(1000, 0, 2), Source(1)}, 1, {0, 75}},
      {"the last length is never used", {Source(kFiveSecondsStereo)}, 3, {0}},
      // 10 ms each: 0.75 CD frames, rounded once where a track starts, never summed rounded.
      {"fractions of a CD frame do not add up",
       {Source(882), Source(882), Source(882), Source(882)},
       0,
       {0, 1, 2, 2}},
      {"silence as long as the silent frames play", {Source(0), Source(0)}, 0.99265, {0, 74}},
      {"no sources", {}, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(CueTrackStarts(c.sources, c.silence), c.starts) << c.name;
}

// 4560 = 60 × 75 + 60, so 01:00:60. 450000 frames are 6000 s, and minutes go past 99.
TEST(CueSheet, PositionsAreMinutesSecondsAndFrames) {
  struct Case {
    std::uint64_t frames;
    const char* text;
  } cases[] = {{0, "00:00:00"},    {375, "00:05:00"},     {4560, "01:00:60"},
               {4499, "00:59:74"}, {450000, "100:00:00"}, {1125, "00:15:00"}};
  for (const auto& c : cases)
    EXPECT_EQ(CuePosition(c.frames), c.text) << c.frames;
}

// Only the extension of the file name is replaced. A dot in a folder name is ignored, and a name
// without an extension gets .cue appended.
TEST(CueSheet, PathReplacesTheFileNamesExtension) {
  struct Case {
    const char* output;
    const char* cue;
  } cases[] = {{"/music/Joined.mp3", "/music/Joined.cue"},
               {"/music/a.b.mp3", "/music/a.b.cue"},
               {"/music.d/Joined", "/music.d/Joined.cue"},
               {"Joined.mp2", "Joined.cue"}};
  for (const auto& c : cases)
    EXPECT_EQ(CueSheetPath(c.output), c.cue) << c.output;
}

// ALBUM gives TITLE and ARTIST gives PERFORMER, while GENRE is not written. Only the output's file
// name appears on the FILE line. Track 2 starts at 5 s + 2 s of silence = 00:07:00.
TEST(CueSheet, TextHasHeaderLinesFileLineAndOneBlockPerSource) {
  const std::vector<CFileToBeJoin> sources = {Source(kFiveSecondsStereo, 44100, 2, "One", "X"),
                                              Source(kFiveSecondsStereo, 44100, 2, "Two", "")};
  const std::string withTags =
      CueSheetText({{"ALBUM", "Álbum"}, {"ARTIST", "Band"}, {"GENRE", "Rock"}},
                   "/music/out/Joined.mp3", sources, 2);
  EXPECT_EQ(withTags,
            "TITLE \"Álbum\"\r\n"
            "PERFORMER \"Band\"\r\n"
            "FILE \"Joined.mp3\" WAVE\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    TITLE \"One\"\r\n"
            "    PERFORMER \"X\"\r\n"
            "    INDEX 01 00:00:00\r\n"
            "  TRACK 02 AUDIO\r\n"
            "    TITLE \"Two\"\r\n"
            "    PERFORMER \"\"\r\n"
            "    INDEX 01 00:07:00\r\n");

  // Empty album and artist: the sheet starts with the FILE line.
  const std::string bare = CueSheetText({{"ALBUM", ""}}, "Joined.mp3", sources, 0);
  // rfind(…, 0) == 0 is a prefix test: empty header tags are left out entirely, unlike an empty
  // track performer.
  EXPECT_EQ(bare.rfind("FILE \"Joined.mp3\" WAVE\r\n  TRACK 01 AUDIO\r\n", 0), 0u) << bare;
}

// Double quotes become apostrophes, and CR, LF and tab each become a space. Because of this,
// "\r\n" turns into two spaces and a tag cannot close its field or start a new line.
TEST(CueSheet, TagTextsCannotEndAFieldOrAddLines) {
  const std::vector<CFileToBeJoin> sources = {
      Source(1, 44100, 2, "A \"quoted\"\r\nFILE \"/etc/passwd\" WAVE", "tab\there")};
  const std::string text = CueSheetText({{"ALBUM", "x\ny"}}, "/o/J.mp3", sources, 0);
  EXPECT_EQ(text,
            "TITLE \"x y\"\r\n"
            "FILE \"J.mp3\" WAVE\r\n"
            "  TRACK 01 AUDIO\r\n"
            "    TITLE \"A 'quoted'  FILE '/etc/passwd' WAVE\"\r\n"
            "    PERFORMER \"tab here\"\r\n"
            "    INDEX 01 00:00:00\r\n");
}

// The job's joinSilenceSeconds of 1 makes track 2 start at 5 s + 1 s = 00:06:00.
TEST(CueSheet, TaskWritesBesideItsOutputWithTheJobsSilence) {
  test::TempDir dir;
  CJobContext job;
  auto settings = std::make_shared<CTaskSettings>();
  settings->joinSilenceSeconds = 1;
  job.settings = settings;
  CConversionTask task;
  task.job = &job;
  task.outputPath = (dir / "Joined.mp3").string();
  task.outputTags["ARTIST"] = "Band";
  task.joinSources = {Source(kFiveSecondsStereo, 44100, 2, "One"), Source(10, 44100, 2, "Two")};

  // The 5000-byte file must be fully replaced, since the result must equal the sheet exactly.
  test::WriteFileBytes(dir / "Joined.cue", std::vector<std::uint8_t>(5000, 'z'));  // replaced
  ASSERT_TRUE(task.WriteCueSheet());
  const auto bytes = test::ReadFileBytes(dir / "Joined.cue");
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            CueSheetText(task.outputTags, task.outputPath, task.joinSources, 1));
  EXPECT_NE(std::string(bytes.begin(), bytes.end()).find("INDEX 01 00:06:00\r\n"),
            std::string::npos);

  // A folder that does not exist: reported, not silent.
  task.outputPath = (dir / "missing" / "Joined.mp3").string();
  EXPECT_FALSE(task.WriteCueSheet(0));

  // Never over the output itself or over a source.
  task.outputPath = (dir / "odd.cue").string();
  // Here the cue path would equal the output path itself, so nothing is written.
  EXPECT_FALSE(task.WriteCueSheet(0));
  test::WriteFileBytes(dir / "src.cue", {'k', 'e', 'e', 'p'});
  task.outputPath = (dir / "src.mp3").string();
  task.joinSources[0].path = (dir / "src.cue").string();
  // A source whose path is the cue path is refused, and its bytes stay unchanged.
  EXPECT_FALSE(task.WriteCueSheet(0));
  EXPECT_EQ(test::ReadFileBytes(dir / "src.cue"), (std::vector<std::uint8_t>{'k', 'e', 'e', 'p'}));
}

}  // namespace
}  // namespace sundrel
