/*
 * Checks the builders that turn rows of a file list into a CJobPlan of conversion tasks: CutFiles
 * and CutSection for cutting, JoinFiles and JoinGroups for joining, and the validation, section
 * arithmetic and output naming they rely on. The BuilderTest fixture makes each row a real
 * one-byte file in a temporary folder and passes the list, settings, built-in name patterns and
 * scripted prompts to a builder through Context(). The prompts record every message and save-file
 * question and answer questions from saveAnswers. Each test then reads the plan's tasks, totals
 * and left-out rows, and the messages shown.
 */
#include "app/jobs/job_builders.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "app/jobs/file_list_grouping.h"
#include "app/jobs/pattern_list.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

// kCdRate × seconds is the interleaved sample count of a default Row, for example 200 s gives
// 17640000.
constexpr std::uint64_t kCdRate = 88200;  // 44.1 kHz stereo, interleaved samples per second

// A file list whose rows name small files in a temporary folder, with the settings, patterns
// and prompts a builder reads.
class BuilderTest : public ::testing::Test {
 protected:
  // Output folders end in a slash, so expected output paths are written as folder plus bare file
  // name.
  BuilderTest() {
    settings.cutOutputFolder = (dir / "cut").string() + "/";
    settings.joinOutputFolder = (dir / "joined").string() + "/";
    patterns = BuiltInPatterns();
  }

  // Builds a 128 kbit/s MPEG-1 Layer III row whose totalSamples is seconds × rate × channels (10 s
  // at 44.1 kHz stereo is 882000), and creates its file so checks against the disk find it.
  CListEntry Row(const std::string& name, double seconds, double megabytes = 1.0,
                 int sampleRate = 44100, int channels = 2) {
    CListEntry row;
    row.name = name;
    row.path = dir.path().string() + "/";
    row.entryKind = kEntryKindFile;
    row.mpegVersion = 1;
    row.layer = MpegLayer::kIII;
    row.bitrateMode = 1;
    row.bitrate = 128;
    row.samplesPerFrame = 1152;
    row.sampleRate = sampleRate;
    row.channels = channels;
    row.totalSamples = static_cast<std::uint64_t>(seconds * sampleRate * channels);
    row.duration = seconds;
    row.sizeMB = megabytes;
    row.artist = "Artist";
    row.title = name;
    std::ofstream(row.FullPath()).put('x');
    return row;
  }
  // A cue track lies inside a shared file from trackStartSample on; its 0 MB size shows that the
  // short-file rule judges cue tracks by length alone.
  CListEntry CueTrack(const std::string& name, double seconds, std::uint64_t startSample) {
    CListEntry row = Row(name, seconds, 0);
    row.isCueTrack = true;
    row.trackStartSample = startSample;
    return row;
  }
  std::string RowPath(const std::string& name) const { return dir.path().string() + "/" + name; }
  void Load(std::vector<CListEntry> rows) { list.Append(std::move(rows)); }
  // The busy flag of the returned context is set only where a test sets it on its copy.
  JobBuildContext Context() { return {list, settings, patterns, prompts}; }
  // All() covers every row; Selected() covers only the given indices, and an empty selection
  // yields an empty plan.
  JobRows All() const { return JobRows::All(list); }
  JobRows Selected(const std::vector<std::size_t>& rows) const {
    return JobRows::Selected(list, rows);
  }

  std::vector<std::string> Messages() const {
    std::vector<std::string> texts;
    for (const auto& shown : prompts.messages)
      texts.push_back(shown.text);
    return texts;
  }

  test::TempDir dir;
  CFileList list;
  CSettings settings;
  std::vector<std::string> patterns;
  test::CScriptedPrompts prompts;
};

struct Span {
  std::uint64_t start, length;
  bool operator==(const Span&) const = default;
};
// Start and length of each task in task order, in interleaved samples, so a plan compares against
// a list of pairs.
std::vector<Span> Spans(const CJobPlan& plan) {
  std::vector<Span> spans;
  for (const auto& task : plan.tasks)
    spans.push_back({static_cast<std::uint64_t>(task->startSample),
                     static_cast<std::uint64_t>(task->lengthSamples)});
  return spans;
}

// ---- cut parameters ----

TEST_F(BuilderTest, ValidateCutParametersPerMode) {
  // Each field matters only to its own mode: length to 0, count to 1, size to 2, start and end to
  // 4.
  struct Case {
    int mode;
    std::uint32_t length;
    int count;
    double size;
    std::uint64_t start, end;
    const char* message;  // null: accepted
  };
  // Bounds shown by the cases: length at least 1000 ms, count 2 to 10000, size 0.001 to 4096 MB
  // and not NaN, and in mode 4 an end at least 1000 ms after the start (6000 − 5000 passes, 5999 −
  // 5000 fails). Mode 3 and the unknown mode 9 need nothing.
  const Case cases[] = {
      {0, 1000, 2, 1, 0, 60000, nullptr},
      {0, 999, 2, 1, 0, 60000, kInvalidLengthMessage},
      {1, 60000, 2, 1, 0, 60000, nullptr},
      {1, 60000, 1, 1, 0, 60000, kInvalidCountMessage},
      {1, 60000, 10001, 1, 0, 60000, kInvalidCountMessage},
      {2, 60000, 2, 0.001, 0, 60000, nullptr},
      {2, 60000, 2, 0.0009, 0, 60000, kInvalidSizeMessage},
      {2, 60000, 2, 4096.5, 0, 60000, kInvalidSizeMessage},
      {2, 60000, 2, std::nan(""), 0, 60000, kInvalidSizeMessage},
      {3, 0, 0, 0, 0, 0, nullptr},
      {4, 60000, 2, 1, 5000, 5999, kInvalidStartEndMessage},
      {4, 60000, 2, 1, 5000, 6000, nullptr},
      // An end before the start passes here (unsigned difference) and fails per file.
      {4, 60000, 2, 1, 10000, 5000, nullptr},
      {9, 0, 0, 0, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    CSettings s;
    s.cutMode = static_cast<std::int16_t>(c.mode);
    s.pieceLengthMs = c.length;
    s.pieceCount = static_cast<std::int16_t>(c.count);
    s.pieceSizeMb = c.size;
    s.sectionStartMs = c.start;
    s.sectionEndMs = c.end;
    test::CScriptedPrompts shown;
    // True means accepted; each refusal shows exactly one error with the "Invalid Parameters"
    // caption.
    EXPECT_EQ(ValidateCutParameters(s, shown), c.message == nullptr) << c.mode;
    if (c.message) {
      ASSERT_EQ(shown.messages.size(), 1u);
      EXPECT_EQ(shown.messages[0].text, c.message);
      EXPECT_EQ(shown.messages[0].caption, "Invalid Parameters");
      EXPECT_EQ(shown.messages[0].icon, MessageIcon::kError);
    } else {
      EXPECT_TRUE(shown.messages.empty());
    }
  }
}

// ---- cut: rows that are skipped ----

TEST_F(BuilderTest, ShortFilesAreSkippedWithOneNotice) {
  struct Case {
    const char* what;
    double seconds;
    double megabytes;
    bool cueTrack;
    bool unreadable;
    std::size_t tasks;
    bool notice;
  };
  // A plain file is skipped when it is short (2.9 s) or small (0.1 MB), even if the other measure
  // is large. Cue tracks are judged only by length: 2.5 s is cut and 0.9 s is dropped without a
  // notice.
  const Case cases[] = {
      {"2.5 s, 0.1 MB file", 2.5, 0.1, false, false, 0, true},
      {"long but small file", 10, 0.1, false, false, 0, true},
      {"short but large file", 2.9, 5, false, false, 0, true},
      {"2.5 s cue track is cut", 2.5, 0, true, false, 1, false},
      {"cue track under 1 s, silently", 0.9, 0, true, false, 0, false},
      {"unreadable row, named apart", 100, 5, false, true, 0, false},
      {"ordinary file", 10, 1, false, false, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    prompts.messages.clear();
    CListEntry row =
        c.cueTrack ? CueTrack("t.mp3", c.seconds, 0) : Row("f.mp3", c.seconds, c.megabytes);
    row.unreadable = c.unreadable;
    Load({row});
    const CJobPlan plan = CutFiles(Context(), All());
    EXPECT_EQ(plan.tasks.size(), c.tasks);
    if (c.unreadable) {  // left for the front end to name
      // An unreadable row goes to leftOut with its full path and a fixed reason, and no message is
      // shown for it.
      ASSERT_EQ(plan.leftOut.size(), 1u);
      EXPECT_EQ(plan.leftOut[0].path, RowPath("f.mp3"));
      EXPECT_EQ(plan.leftOut[0].reason, "cannot be read");
      EXPECT_TRUE(prompts.messages.empty());
      continue;
    }
    if (c.notice) {
      ASSERT_EQ(prompts.messages.size(), 1u);
      EXPECT_EQ(prompts.messages[0].text, kShortFilesMessage);
      EXPECT_EQ(prompts.messages[0].caption, "Notice");
      EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kInformation);
    } else {
      EXPECT_TRUE(prompts.messages.empty());
    }
  }
  // Several short files: still one notice.
  list.RemoveAll();
  prompts.messages.clear();
  Load({Row("a.mp3", 2), Row("b.mp3", 2.5), Row("c.mp3", 0.5)});
  // All three rows are short, so nothing is cut and the notice is shown once, not once per row.
  EXPECT_TRUE(CutFiles(Context(), All()).empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{kShortFilesMessage});
}

TEST_F(BuilderTest, CutOfAnEmptyListDoesNothing) {
  settings.pieceLengthMs = 10;  // invalid, but an empty list stops before the check
  EXPECT_TRUE(CutFiles(Context(), All()).empty());
  EXPECT_TRUE(prompts.messages.empty());
  Load({Row("a.mp3", 100)});
  // A busy context builds nothing and shows nothing, even with a valid row in the list.
  JobBuildContext busy = Context();
  busy.busy = true;
  EXPECT_TRUE(CutFiles(busy, All()).empty());
  EXPECT_TRUE(prompts.messages.empty());
}

// Rows whose file is gone or changed since loading are not dropped from the list and the job
// without a word: their tasks carry the stamp of the file as loaded and fail when they start,
// naming the file (a join stops before writing).
TEST_F(BuilderTest, RowsOfChangedFilesStayAndTheirTasksCarryTheStamps) {
  // Each stamp is read from the file as loaded; then one file is deleted and another rewritten to
  // three bytes, so its size no longer matches its stamp.
  std::vector<CListEntry> rows = {Row("a.mp3", 100), Row("gone.mp3", 100), Row("b.mp3", 100)};
  for (CListEntry& row : rows)
    row.stamp = ReadSourceStamp(row.FullPath());
  Load(rows);
  std::filesystem::remove(dir / "gone.mp3");
  test::WriteFileBytes(dir / "b.mp3", {1, 2, 3});

  const CJobPlan cut = CutFiles(Context(), All());
  EXPECT_EQ(list.size(), 3u);
  ASSERT_EQ(cut.tasks.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(cut.tasks[i]->sourcePath, rows[i].FullPath());
    EXPECT_EQ(cut.tasks[i]->sourceStamp, rows[i].stamp);
  }
  // SourceChange compares a file as it is now with a stamp and returns empty text when nothing
  // changed, otherwise the reason.
  EXPECT_EQ(SourceChange(rows[0].FullPath(), cut.tasks[0]->sourceStamp), "");
  EXPECT_EQ(SourceChange(rows[1].FullPath(), cut.tasks[1]->sourceStamp), "no longer exists");
  EXPECT_EQ(SourceChange(rows[2].FullPath(), cut.tasks[2]->sourceStamp),
            "has changed since it was loaded (size or modification time differs)");

  // With the default name in use, JoinFiles asks no save question, so the join runs without
  // scripted answers.
  settings.joinUseDefaultName = 1;
  for (bool lossless : {true, false}) {
    const CJobPlan join = JoinFiles(Context(), All(), lossless);
    ASSERT_EQ(join.tasks.size(), 1u);
    const auto& sources = join.tasks[0]->joinSources;
    ASSERT_EQ(sources.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
      EXPECT_EQ(sources[i].stamp, rows[i].stamp);
  }
  EXPECT_TRUE(prompts.messages.empty());
}

// ---- cut: sections ----

TEST_F(BuilderTest, OverlapByLengthWorkedExample) {
  // Length 60 s, overlap 5 s, a 200 s 44.1 kHz stereo file.
  const std::vector<SectionSpan> sections =
      OverlapSectionsByLength(kCdRate * 200, 2, 44100, 60000, 5.0);
  // Each section starts 55.5 s after the last; the fourth starts at 166.5 s, leaving 33.5 s of
  // file, which the section list extends by the 5 s overlap to 38.5 s.
  const std::vector<SectionSpan> expected = {
      {0, 5336100}, {4895100, 5336100}, {9790200, 5336100}, {14685300, 3395700}};
  EXPECT_EQ(sections, expected);  // 60.5 s pieces every 55.5 s; the last 38.5 s long

  settings.cutMode = 0;
  settings.pieceLengthMs = 60000;
  settings.overlapSeconds = 5.0;
  Load({Row("song.mp3", 200)});
  const CJobPlan plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 4u);
  // The last section is lowered to what is left of the file: 33.5 s.
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{0, kCdRate * 605 / 10},
                                            {kCdRate * 555 / 10, kCdRate * 605 / 10},
                                            {kCdRate * 111, kCdRate * 605 / 10},
                                            {kCdRate * 1665 / 10, kCdRate * 335 / 10}}));
  // Overlap pieces are direct tasks with fixed spans, not split by the cutter, and numbered 0 to 3
  // in order; the job total is the sum of their lengths.
  std::uint64_t sum = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const CConversionTask& task = *plan.tasks[k];
    EXPECT_EQ(task.taskIndex, static_cast<std::int64_t>(k));
    EXPECT_FALSE(task.splitByMode);
    EXPECT_TRUE(task.directMode);
    EXPECT_EQ(task.totalSamples, task.lengthSamples);
    sum += static_cast<std::uint64_t>(task.totalSamples);
  }
  EXPECT_EQ(plan.jobTotalSamples, sum);
  // The section count is known when the job is built, so numbers are filled in with three digits
  // rather than left as placeholders.
  EXPECT_EQ(plan.tasks[0]->outputPath, settings.cutOutputFolder + "song Section 001 of 004.mp3");
  EXPECT_EQ(plan.tasks[3]->outputPath, settings.cutOutputFolder + "song Section 004 of 004.mp3");
  EXPECT_EQ(plan.tasks[3]->sourcePath, (dir / "song.mp3").string());
}

TEST_F(BuilderTest, OverlapByCountWorkedExample) {
  // Count 3 with 10 s of overlap on a 100 s file: (100 + 20) / 3 = 40 s pieces every 30 s.
  settings.cutMode = 1;
  settings.pieceCount = 3;
  settings.overlapSeconds = 10.0;
  Load({Row("song.mp3", 100)});
  const CJobPlan plan = CutFiles(Context(), All());
  EXPECT_EQ(Spans(plan),
            (std::vector<Span>{
                {0, kCdRate * 40}, {kCdRate * 30, kCdRate * 40}, {kCdRate * 60, kCdRate * 40}}));
  // Overlapped audio counts twice: three 40 s pieces give 120 s from a 100 s file.
  EXPECT_EQ(plan.jobTotalSamples, kCdRate * 120);
}

TEST(OverlapSections, NoListWhenTheFileIsTooShortOrTheStepVanishes) {
  struct Case {
    const char* what;
    std::uint64_t total;
    std::uint32_t lengthMs;
    double overlap;
    int count;  // 0: by length
  };
  // Each case would leave at most one piece or no forward step, and the functions then return an
  // empty list.
  const Case cases[] = {
      {"file no longer than a piece", kCdRate * 60, 60000, 5, 0},
      {"overlap eats the step", kCdRate * 600, 10000, 10.5, 0},
      {"one piece only", kCdRate * 602 / 10, 60000, 0.2, 0},
      {"piece longer than the file", kCdRate * 602 / 10, 60000, 5, 0},
      {"count pieces as long as the file", kCdRate * 30, 0, 30, 3},
      {"count of one", kCdRate * 100, 0, 5, 1},
  };
  for (const Case& c : cases) {
    const auto sections = c.count
                              ? OverlapSectionsByCount(c.total, 2, 44100, c.count, c.overlap)
                              : OverlapSectionsByLength(c.total, 2, 44100, c.lengthMs, c.overlap);
    EXPECT_TRUE(sections.empty()) << c.what;
  }
  // Steps of 9 with pieces of 10: a piece that reaches the end stops the list (100), a
  // remainder of 0 gives the last piece a whole step plus the overlap (99), and a remainder
  // gives it the remainder plus the overlap (105).
  const std::vector<SectionSpan> elevenPieces = {{0, 10},  {9, 10},  {18, 10}, {27, 10},
                                                 {36, 10}, {45, 10}, {54, 10}, {63, 10},
                                                 {72, 10}, {81, 10}, {90, 10}};
  // Rate 1 and one channel make the 10000 ms length 10 samples and the 1 s overlap 1 sample.
  EXPECT_EQ(OverlapSectionsByLength(100, 1, 1, 10000, 1.0), elevenPieces);
  EXPECT_EQ(OverlapSectionsByLength(99, 1, 1, 10000, 1.0), elevenPieces);
  std::vector<SectionSpan> twelvePieces = elevenPieces;
  twelvePieces.push_back({99, 7});
  EXPECT_EQ(OverlapSectionsByLength(105, 1, 1, 10000, 1.0), twelvePieces);
}

// For these modes and overlaps each row is one task that the cutter splits by its mode: start and
// length 0, the whole file as total, and placeholders left in the name.
TEST_F(BuilderTest, WithoutAnOverlapListEachRowIsOneTaskSplitByMode) {
  struct Case {
    int mode;
    double overlap;
  };
  for (const Case& c : {Case{0, 0.0}, Case{0, 0.5}, Case{1, 0.9}, Case{2, 5.0}}) {
    list.RemoveAll();
    settings.cutMode = static_cast<std::int16_t>(c.mode);
    settings.overlapSeconds = c.overlap;
    Load({Row("song.mp3", 200)});
    const CJobPlan plan = CutFiles(Context(), All());
    ASSERT_EQ(plan.tasks.size(), 1u) << c.mode;
    const CConversionTask& task = *plan.tasks[0];
    EXPECT_TRUE(task.splitByMode);
    EXPECT_EQ(task.startSample, 0);
    EXPECT_EQ(task.lengthSamples, 0);
    EXPECT_EQ(task.totalSamples, static_cast<std::int64_t>(kCdRate * 200));
    EXPECT_EQ(task.outputPath,
              settings.cutOutputFolder + "song Section [Section Number] of [Section Count].mp3");
    EXPECT_EQ(task.outputChannels, 2);
    EXPECT_EQ(task.outputSampleRate, 44100);
    // Output rate and channels equal the source's, so the ratio is 1.
    EXPECT_DOUBLE_EQ(task.resampleRatio, 1.0);
    EXPECT_TRUE(task.allConstantBitrate);
    EXPECT_EQ(plan.outputFolders, std::vector<std::string>{settings.cutOutputFolder});
  }
}

// Mode 4 takes 10 to 20 s from each file: the 200 s file gives the full 10 s, the 15 s file its
// last 5 s, and the 8 s file and the 10 s file whose end is the section start are skipped under
// one error for the job.
TEST_F(BuilderTest, BatchSectionsFitEachFileOrSkipIt) {
  settings.cutMode = 4;
  settings.sectionStartMs = 10000;
  settings.sectionEndMs = 20000;
  Load({Row("long.mp3", 200), Row("ends-inside.mp3", 15), Row("too-short.mp3", 8),
        Row("start-at-end.mp3", 10)});
  CJobPlan plan = CutFiles(Context(), All());
  EXPECT_EQ(Spans(plan),
            (std::vector<Span>{{kCdRate * 10, kCdRate * 10}, {kCdRate * 10, kCdRate * 5}}));
  EXPECT_FALSE(plan.tasks[0]->splitByMode);
  EXPECT_EQ(Messages(), std::vector<std::string>{kInvalidSectionsMessage});
  EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);

  // Start after end: every file skipped, the message shown once for the job.
  prompts.messages.clear();
  settings.sectionStartMs = 10000;
  settings.sectionEndMs = 5000;
  plan = CutFiles(Context(), All());
  EXPECT_TRUE(plan.empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{kInvalidSectionsMessage});
}

// Spans are absolute in the shared file: the track's start of 300 s plus the offset within the
// track.
TEST_F(BuilderTest, CueTracksCutFromTheirStartInTheFile) {
  const std::uint64_t trackStart = kCdRate * 300;
  Load({CueTrack("album.mp3", 100, trackStart)});
  // Split by mode: the whole track.
  CJobPlan plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{trackStart, kCdRate * 100}}));
  EXPECT_TRUE(plan.tasks[0]->splitByMode);

  // Batch section inside the track.
  settings.cutMode = 4;
  settings.sectionStartMs = 2000;
  settings.sectionEndMs = 5000;
  plan = CutFiles(Context(), All());
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{trackStart + kCdRate * 2, kCdRate * 3}}));

  // Sections from the editor are per-channel samples.
  plan = CutFiles(Context(), Selected({}), {{44100, 44100 * 4}}, true);
  EXPECT_TRUE(plan.empty());  // nothing selected
  // Editor spans count per-channel samples, so 44100 becomes 88200 in stereo: start 300 s + 1 s,
  // length 4 s. The name still counts two sections, the dropped one included.
  plan = CutFiles(Context(), Selected({0}), {{44100, 44100 * 4}, {44100 * 200, 44100}}, true);
  // The second section starts past the track's end and is dropped.
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{trackStart + kCdRate, kCdRate * 4}}));
  EXPECT_EQ(plan.tasks[0]->outputPath, settings.cutOutputFolder + "album Section 001 of 002.mp3");
}

TEST_F(BuilderTest, CueTrackOutputsAreNumberedByTheSheet) {
  // Six tracks of one sheet: the pattern takes the name of the file they share.
  std::vector<CListEntry> tracks;
  for (int n = 1; n <= 6; ++n) {
    // Six 10 s tracks laid end to end in one file, each starting 10 s after the last.
    CListEntry track = CueTrack("album.mp3", 10, kCdRate * 10 * (n - 1));
    track.trackNumber = static_cast<std::uint8_t>(n);
    track.trackTotal = 6;
    tracks.push_back(track);
  }
  Load(tracks);
  const auto names = [&](const CJobPlan& plan) {
    std::vector<std::string> out;
    for (const auto& task : plan.tasks)
      out.push_back(task->outputPath.substr(settings.cutOutputFolder.size()));
    return out;
  };
  // Each track whole, as one piece: the track's number of the sheet's count, in track order.
  const std::vector<std::string> whole = {
      "album Section 001 of 006.mp3", "album Section 002 of 006.mp3",
      "album Section 003 of 006.mp3", "album Section 004 of 006.mp3",
      "album Section 005 of 006.mp3", "album Section 006 of 006.mp3"};
  // A section running to UINT64_MAX is clipped to each track's end, so each track is one piece
  // numbered by its place on the sheet.
  EXPECT_EQ(names(CutFiles(Context(), All(), {{0, UINT64_MAX}}, true)), whole);
  // Sections of one track: the track's number, then the section's.
  EXPECT_EQ(names(CutFiles(Context(), Selected({2}), {{0, 44100}, {44100, 44100}}, true)),
            (std::vector<std::string>{"album Section 003-001 of 006.mp3",
                                      "album Section 003-002 of 006.mp3"}));
  // Split by the mode: the cutter numbers the pieces; one pattern for all, none renamed.
  const CJobPlan split = CutFiles(Context(), All());
  ASSERT_EQ(split.tasks.size(), 6u);
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(names(split)[i], "album Section [Section Number] of [Section Count].mp3") << i;
    // Split tasks carry the track number and the sheet's count so the cutter can name its pieces.
    EXPECT_EQ(split.tasks[i]->cueTrack.track, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(split.tasks[i]->cueTrack.trackCount, 6);
  }
  // A plain file's pieces keep the cut's numbering.
  list.RemoveAll();
  Load({Row("song.mp3", 100)});
  const CJobPlan plain = CutFiles(Context(), All(), {{0, 44100}, {44100, 44100}}, true);
  EXPECT_EQ(names(plain), (std::vector<std::string>{"song Section 001 of 002.mp3",
                                                    "song Section 002 of 002.mp3"}));
  // A plain row carries track 0.
  EXPECT_EQ(plain.tasks[0]->cueTrack.track, 0);
}

TEST_F(BuilderTest, AmplitudeModeCountsTheScanTwice) {
  settings.cutMode = 3;
  CListEntry odd = Row("odd.mp3", 10);
  odd.totalSamples += 1;  // not a multiple of the channel count
  Load({odd});
  const CJobPlan plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_TRUE(plan.tasks[0]->amplitudeMode);
  EXPECT_TRUE(plan.tasks[0]->splitByMode);
  // Mode 3 reads the file twice, so the total is doubled, and the odd extra sample is dropped: 2 ×
  // 882000.
  EXPECT_EQ(plan.tasks[0]->totalSamples, static_cast<std::int64_t>(2 * kCdRate * 10));
  EXPECT_EQ(plan.jobTotalSamples, 2 * kCdRate * 10);
}

// ---- cut: naming and the playlist ----

TEST_F(BuilderTest, OutputNamesFollowPatternOrSource) {
  Load({Row("song.mp3", 100), Row("other.mp2", 100)});
  settings.cutPattern = 4;  // "[Track Title] Section ..."
  CJobPlan plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0]->outputPath,
            settings.cutOutputFolder + "song.mp3 Section [Section Number] of [Section Count].mp3");

  settings.cutPattern = -1;  // nothing selected: the default pattern
  plan = CutFiles(Context(), All());
  EXPECT_EQ(plan.tasks[1]->outputPath,
            settings.cutOutputFolder + "other Section [Section Number] of [Section Count].mp3");

  // "Same as Source" chooses the folder, not the name: the pieces are numbered there as
  // anywhere; no output folder to make.
  settings.cutBesideSource = 1;
  plan = CutFiles(Context(), All());
  // Beside the source, the folder is the row's own and the name is built as usual.
  EXPECT_EQ(plan.tasks[0]->outputPath,
            (dir / "song Section [Section Number] of [Section Count].mp3").string());
  EXPECT_EQ(plan.tasks[1]->outputPath,
            (dir / "other Section [Section Number] of [Section Count].mp3").string());
  EXPECT_TRUE(plan.outputFolders.empty());
  settings.cutPattern = 3;  // "Track[Track Number XX] Section ..."
  plan = CutFiles(Context(), All());
  EXPECT_EQ(plan.tasks[0]->outputPath,
            (dir / "Track00 Section [Section Number] of [Section Count].mp3").string());

  // A selection past the end of the pattern list abandons the job.
  settings.cutBesideSource = 0;
  settings.cutPattern = static_cast<std::int16_t>(patterns.size());
  prompts.messages.clear();
  EXPECT_TRUE(CutFiles(Context(), All()).empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{kInvalidArgumentMessage});
}

TEST_F(BuilderTest, OutputNamesAreNumberedInJobOrderWhenTheJobIsBuilt) {
  // Three tracks whose names expand alike: numbered in track order, whatever task finishes
  // first; a name already on the disc is skipped under "rename" and reused under overwrite.
  Load({CueTrack("album.mp3", 10, 0), CueTrack("album.mp3", 10, kCdRate * 10),
        CueTrack("album.mp3", 10, kCdRate * 20)});
  patterns = {"[Artist]"};
  settings.cutPattern = 0;
  settings.cutMode = 4;
  settings.sectionStartMs = 0;
  settings.sectionEndMs = 2000;
  std::filesystem::create_directories(dir / "cut");
  // "Artist (2).mp3" already exists in the output folder, so under rename the second and third
  // tracks skip past it.
  std::ofstream((dir / "cut" / "Artist (2).mp3").string()).put('x');
  const auto names = [&] {
    std::vector<std::string> out;
    for (const auto& task : CutFiles(Context(), All()).tasks)
      out.push_back(task->outputPath.substr(settings.cutOutputFolder.size()));
    return out;
  };
  const std::vector<std::string> renamed = {"Artist.mp3", "Artist (3).mp3", "Artist (4).mp3"};
  EXPECT_EQ(names(), renamed);
  EXPECT_EQ(names(), renamed);  // a second build names them alike
  // With whenOutputExists set to 1 the name on the disc is taken again, so numbering goes 2 then
  // 3.
  settings.whenOutputExists = 1;
  EXPECT_EQ(names(), (std::vector<std::string>{"Artist.mp3", "Artist (2).mp3", "Artist (3).mp3"}));
}

TEST_F(BuilderTest, PiecesKeepTheLayersExtension) {
  CListEntry two = Row("two.mp2", 10);
  two.layer = MpegLayer::kII;
  CListEntry one = Row("one.mp1", 10);
  one.layer = MpegLayer::kI;
  Load({two, one});
  settings.cutMode = 4;
  settings.sectionStartMs = 0;
  settings.sectionEndMs = 2000;
  CJobPlan plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 2u);
  EXPECT_EQ(plan.tasks[0]->outputPath,
            settings.cutOutputFolder + "two Section [Section Number] of [Section Count].mp2");
  // Each piece keeps its source layer's extension: mp2 for Layer II, mp1 for Layer I.
  EXPECT_EQ(plan.tasks[1]->outputPath,
            settings.cutOutputFolder + "one Section [Section Number] of [Section Count].mp1");
  // Beside the source, a piece whose name comes out as its source's gets the next number.
  settings.cutBesideSource = 1;
  patterns = {"[Source Filename]"};
  settings.cutPattern = 0;
  plan = CutFiles(Context(), All());
  ASSERT_EQ(plan.tasks.size(), 2u);
  // "[Source Filename]" beside the source would be the source itself, so "(2)" is added.
  EXPECT_EQ(plan.tasks[0]->outputPath, (dir / "two (2).mp2").string());
  EXPECT_EQ(plan.tasks[1]->outputPath, (dir / "one (2).mp1").string());
}

TEST_F(BuilderTest, PlaylistQuestionOnlyWithCutM3U) {
  Load({Row("song.mp3", 100)});
  CJobPlan plan = CutFiles(Context(), All());
  EXPECT_TRUE(prompts.saveRequests.empty());
  EXPECT_TRUE(plan.playlistPath.empty());

  settings.writeCutPlaylist = true;
  // The first save question is answered with a path; the second is cancelled.
  prompts.saveAnswers = {std::string("/tmp/mine.m3u"), std::nullopt};
  plan = CutFiles(Context(), All());
  ASSERT_EQ(prompts.saveRequests.size(), 1u);
  const SaveFileRequest& asked = prompts.saveRequests[0];
  EXPECT_EQ(asked.initialPath, settings.cutOutputFolder + "Untitled Playlist");
  EXPECT_EQ(asked.defaultExtension, "m3u");
  // The description text, with its leading blank and double space, is matched exactly.
  EXPECT_EQ(asked.filterDescription, " Playlist File  (*.m3u)");
  EXPECT_TRUE(asked.overwritePrompt);
  EXPECT_EQ(plan.playlistPath, "/tmp/mine.m3u");
  EXPECT_EQ(plan.jobMode, JobMode::kCut);

  // A cancelled question still cuts, without a playlist.
  plan = CutFiles(Context(), All());
  EXPECT_EQ(plan.tasks.size(), 1u);
  EXPECT_TRUE(plan.playlistPath.empty());
}

// Records each request and returns the scripted answer; an empty optional acts as a cancelled
// editor.
class FakeEditor : public ISectionEditorPort {
 public:
  std::optional<std::vector<SectionSpan>> EditSections(
      const SectionEditorRequest& request) override {
    requests.push_back(request);
    return answer;
  }
  std::vector<SectionEditorRequest> requests;
  std::optional<std::vector<SectionSpan>> answer;
};

TEST_F(BuilderTest, CutSectionNeedsExactlyOneSelectedRow) {
  Load({Row("a.mp3", 100), Row("b.mp3", 50, 1.0, 22050, 1)});
  FakeEditor editor;
  // No rows, or more than one row, is refused with one message each, and the editor never opens.
  EXPECT_TRUE(CutSection(Context(), {}, editor).empty());
  EXPECT_TRUE(CutSection(Context(), list.Entries(), editor).empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{kSelectOneFileMessage, kSelectOneFileMessage}));
  EXPECT_TRUE(editor.requests.empty());

  editor.answer = std::vector<SectionSpan>{{22050, 22050 * 10}};
  const CJobPlan plan = CutSection(Context(), list.EntriesAt({1}), editor);
  ASSERT_EQ(editor.requests.size(), 1u);
  // The request follows row b: 50 s × 22050 per-channel samples is 1102500, and 22050 / 100 gives
  // 220.5 samples per 10 ms.
  EXPECT_EQ(editor.requests[0].perChannelSamples, 22050u * 50);
  EXPECT_EQ(editor.requests[0].path, (dir / "b.mp3").string());
  EXPECT_DOUBLE_EQ(editor.requests[0].samplesPer10Ms, 220.5);
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(Spans(plan), (std::vector<Span>{{22050, 22050 * 10}}));  // mono: x 1

  // Editor cancelled: nothing.
  editor.answer.reset();
  EXPECT_TRUE(CutSection(Context(), list.EntriesAt({1}), editor).empty());

  // A file gone since loading, or unreadable: named, and the editor is not opened.
  prompts.messages.clear();
  editor.requests.clear();
  std::filesystem::remove(dir / "a.mp3");
  // The deleted file is named with "no longer exists." and the unreadable row with its own reason,
  // before any editor opens.
  EXPECT_TRUE(CutSection(Context(), list.EntriesAt({0}), editor).empty());
  CListEntry broken = Row("broken.mp3", 100);
  broken.unreadable = true;
  broken.unreadableReason = "not MPEG audio";
  EXPECT_TRUE(CutSection(Context(), {broken}, editor).empty());
  EXPECT_EQ(Messages(), (std::vector<std::string>{
                            RowPath("a.mp3") + " no longer exists.",
                            UnreadableSkippedText({{RowPath("broken.mp3"), "not MPEG audio"}})}));
  EXPECT_TRUE(editor.requests.empty());
}

// ---- join ----

TEST_F(BuilderTest, LosslessJoinRefusesMismatchesWithTheirMessages) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> rateAndChannels;  // one per row after a 44.1 kHz stereo
    bool checkFrequency;
    const char* message;  // null: joined
  };
  // Each later row is compared with the first, and only its first mismatching checked property is
  // reported, so a 48 kHz mono row names only the frequency while a second row that differs only
  // in channels adds the channel line.
  const Case cases[] = {
      {"48 kHz with the check",
       {{48000, 2}},
       true,
       "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched Sampling Frequency."},
      {"48 kHz without the check", {{48000, 2}}, false, nullptr},
      {"one property per row",
       {{48000, 1}},
       true,
       "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched Sampling Frequency."},
      {"next row names the next property",
       {{48000, 1}, {44100, 1}},
       true,
       "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched Sampling Frequency."
       "\r\nMismatched Channel Count."},
      {"unchecked rate lets channels through",
       {{48000, 1}},
       false,
       "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched Channel Count."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    list.RemoveAll();
    prompts.messages.clear();
    settings.joinMatchRate = c.checkFrequency;
    std::vector<CListEntry> rows = {Row("first.mp3", 100)};
    for (std::size_t i = 0; i < c.rateAndChannels.size(); ++i)
      rows.push_back(Row("more" + std::to_string(i) + ".mp3", 100, 1.0, c.rateAndChannels[i].first,
                         c.rateAndChannels[i].second));
    Load(rows);
    const CJobPlan plan = JoinFiles(Context(), All(), true);
    if (c.message) {
      EXPECT_TRUE(plan.empty());
      ASSERT_EQ(prompts.messages.size(), 1u);
      // The message as it stands, then the files to look at.
      const std::string& text = prompts.messages[0].text;
      // The reason lines are followed by a blank line, then one line per differing pair naming
      // both paths.
      EXPECT_EQ(text.substr(0, std::string(c.message).size() + 4),
                c.message + std::string("\r\n\r\n"));
      EXPECT_NE(text.find(RowPath("first.mp3") + " and " + RowPath("more0.mp3") + " differ in "),
                std::string::npos)
          << text;
      EXPECT_EQ(prompts.messages[0].caption, "Error");
      EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);
    } else {
      ASSERT_EQ(plan.tasks.size(), 1u);
      EXPECT_TRUE(prompts.messages.empty());
      // The joined output takes the largest sample rate among the rows.
      EXPECT_EQ(plan.tasks[0]->sampleRate, 48000);  // the largest
    }
  }
}

TEST_F(BuilderTest, MpegVersionLayerAndBitrateModeChecks) {
  CListEntry a = Row("a.mp3", 100);
  CListEntry b = Row("b.mp3", 100);
  b.mpegVersion = 2;
  CListEntry c = Row("c.mp3", 100);
  c.layer = MpegLayer::kII;
  CListEntry d = Row("d.mp3", 100);
  d.bitrateMode = 2;
  Load({a, b, c, d});
  EXPECT_TRUE(JoinFiles(Context(), All(), true).empty());
  // With default settings, version and layer are checked and the bitrate mode is not, so d is not
  // named.
  EXPECT_EQ(Messages(),
            std::vector<std::string>{
                "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched MPEG "
                "Version.\r\nMismatched Audio Layer.\r\n\r\n" +
                RowPath("a.mp3") + " and " + RowPath("b.mp3") + " differ in MPEG version.\r\n" +
                RowPath("a.mp3") + " and " + RowPath("c.mp3") + " differ in audio layer."});
  prompts.messages.clear();
  settings.joinMatchVersion = false;
  settings.joinMatchLayer = false;
  settings.joinMatchBitrateMode = true;
  EXPECT_TRUE(JoinFiles(Context(), All(), true).empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "Can NOT Perform a Lossless Joining Task!\r\n\r\nMismatched CBR, "
                            "VBR, ABR Mode.\r\n\r\n" +
                            RowPath("a.mp3") + " and " + RowPath("d.mp3") +
                            " differ in bitrate mode (CBR, VBR, ABR)."});
}

TEST_F(BuilderTest, JoinTaskRecordAndTotals) {
  settings.joinSilenceSeconds = 2;
  CListEntry a = Row("a.mp3", 10);
  CListEntry b = Row("b.mp3", 20);
  b.bitrate = 130;  // within 2 of 128
  b.tagFlags = kTagFlagAPE;
  a.tagFlags = kTagFlagID3v1;
  Load({a, b});
  CJobPlan plan = JoinFiles(Context(), All(), true);
  ASSERT_EQ(plan.tasks.size(), 1u);
  const CConversionTask& task = *plan.tasks[0];
  EXPECT_EQ(plan.jobMode, JobMode::kJoin);
  EXPECT_FALSE(plan.byGroups);
  EXPECT_TRUE(task.directMode);
  EXPECT_TRUE(task.allConstantBitrate);
  // The tag flags of all rows are merged into the task.
  EXPECT_EQ(task.tagFlags, kTagFlagID3v1 | kTagFlagAPE);
  // The task's source path is the last row's.
  EXPECT_EQ(task.sourcePath, (dir / "b.mp3").string());
  EXPECT_EQ(task.outputPath, settings.joinOutputFolder + "Untitled.mp3");
  ASSERT_EQ(task.joinSources.size(), 2u);
  EXPECT_EQ(task.joinSources[1].path, (dir / "b.mp3").string());
  EXPECT_EQ(task.joinSources[1].lengthSamples, 0u) << "a whole file is never cut short";
  EXPECT_EQ(task.joinSources[1].title, "b.mp3");
  // 10 s + 2 s of silence + 20 s.
  EXPECT_EQ(task.totalSamples, static_cast<std::int64_t>(kCdRate * 32));
  EXPECT_EQ(plan.jobTotalSamples, kCdRate * 32);

  // A bitrate 3 away, or a row that is not CBR, makes the output's VBR frame "Xing".
  list.RemoveAll();
  b.bitrate = 131;
  Load({a, b});
  EXPECT_FALSE(JoinFiles(Context(), All(), true).tasks[0]->allConstantBitrate);
}

TEST_F(BuilderTest, JoinNeedsTwoUsableRows) {
  Load({Row("a.mp3", 100), Row("b.mp3", 100)});
  // One selected row is too few to join: a warning and no task.
  EXPECT_TRUE(JoinFiles(Context(), Selected({0}), true).empty());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, kNotEnoughFilesMessage);
  EXPECT_EQ(prompts.messages[0].caption, "Not Enough Files");
  EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kWarning);

  // Two rows of which one is unreadable: no task, and the unreadable one is left for the front
  // end to name.
  prompts.messages.clear();
  list.RemoveAll();
  CListEntry broken = Row("broken.mp3", 100);
  broken.unreadable = true;
  broken.unreadableReason = "not MPEG audio (a WAVE file of format 0x0001)";
  Load({Row("a.mp3", 100), broken});
  const CJobPlan none = JoinFiles(Context(), All(), true);
  EXPECT_TRUE(none.empty());
  const std::vector<LeftOutSource> expected = {{RowPath("broken.mp3"), broken.unreadableReason}};
  ASSERT_EQ(none.leftOut.size(), 1u);
  EXPECT_EQ(none.leftOut[0].path, expected[0].path);
  EXPECT_EQ(none.leftOut[0].reason, expected[0].reason);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(prompts.saveRequests.empty());

  // With enough rows left the join runs, and its task logs the row it left out.
  prompts.messages.clear();
  // Adding b gives two readable rows beside the unreadable one, enough to join.
  Load({Row("b.mp3", 100)});
  settings.joinUseDefaultName = 1;
  for (bool lossless : {true, false}) {
    const CJobPlan plan = JoinFiles(Context(), All(), lossless);
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0]->joinSources.size(), 2u);
    ASSERT_EQ(plan.tasks[0]->leftOutSources.size(), 1u);
    EXPECT_EQ(plan.tasks[0]->leftOutSources[0].path, expected[0].path);
    EXPECT_EQ(plan.tasks[0]->leftOutSources[0].reason, expected[0].reason);
    EXPECT_TRUE(plan.leftOut.empty());  // the task names it
  }
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(BuilderTest, QuickModeLeavesCueTracksOut) {
  settings.joinMode = 0;
  Load({Row("a.mp3", 100), CueTrack("album.mp3", 100, 0), Row("b.mp3", 100)});
  CJobPlan plan = JoinFiles(Context(), All(), true);
  ASSERT_EQ(plan.tasks.size(), 1u);
  // Quick mode drops the cue track and joins the two plain files, with one notice.
  EXPECT_EQ(plan.tasks[0]->joinSources.size(), 2u);
  EXPECT_EQ(Messages(), std::vector<std::string>{kQuickModeCueMessage});

  // Standard mode takes them, from their start in the file.
  prompts.messages.clear();
  list.RemoveAll();
  settings.joinMode = 1;
  Load({Row("a.mp3", 100), CueTrack("album.mp3", 100, 12345)});
  plan = JoinFiles(Context(), All(), true);
  ASSERT_EQ(plan.tasks[0]->joinSources.size(), 2u);
  EXPECT_EQ(plan.tasks[0]->joinSources[1].startSample, 12345u);
  EXPECT_TRUE(prompts.messages.empty());
}

TEST_F(BuilderTest, LossyJoinKeepsSharedTagsAndChoosesTheFormat) {
  settings.joinMode = 2;
  CListEntry a = Row("a.mp3", 10, 1.0, 22050, 1);
  CListEntry b = Row("b.mp3", 10, 1.0, 32000, 2);
  a.album = "One";
  b.album = "Two";         // differs: left out
  a.genre = b.genre = "";  // shared but empty: left out
  a.date = b.date = "2001";
  a.albumArtist = b.albumArtist = "Band";
  Load({a, b});
  // Join mode 2 is lossy here, so the task is not direct and carries only tags that every row
  // shares with a value.
  CJobPlan plan = JoinFiles(Context(), All(), *JoinIsLossless(settings));
  ASSERT_EQ(plan.tasks.size(), 1u);
  const CConversionTask& task = *plan.tasks[0];
  EXPECT_FALSE(task.directMode);
  EXPECT_EQ(task.outputTags,
            (std::map<std::string, std::string>{
                {"ARTIST", "Artist"}, {"ALBUM ARTIST", "Band"}, {"DATE", "2001"}}));

  struct Format {
    int lameChannel;
    int freq;
    int channels;
    int rate;
  };
  // The largest source rate is 32000 and two channels.
  const Format formats[] = {{0, 0, 2, 32000}, {1, 0, 1, 32000},  {2, 8, 2, 44100},
                            {0, 1, 2, 8000},  {0, 42, 2, 32000}, {0, -1, 2, 32000}};
  for (const Format& f : formats) {
    settings.encoderChannelMode = static_cast<std::int16_t>(f.lameChannel);
    settings.encoderSampleRate = static_cast<std::int16_t>(f.freq);
    plan = JoinFiles(Context(), All(), false);
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0]->outputChannels, f.channels) << f.lameChannel << "/" << f.freq;
    EXPECT_EQ(plan.tasks[0]->outputSampleRate, f.rate) << f.lameChannel << "/" << f.freq;
    EXPECT_TRUE(plan.tasks[0]->needsConversion);  // the mono 22.05 kHz source always differs
  }
  // 10 s mono 22050 -> stereo 8000, 10 s stereo 32000 -> stereo 8000: 160000 + 160000.
  settings.encoderSampleRate = 1;
  plan = JoinFiles(Context(), All(), false);
  EXPECT_EQ(plan.tasks[0]->totalSamples, 320000);
  // The ratio compares interleaved rates of the output (8000 × 2) and the largest source (32000 ×
  // 2).
  EXPECT_DOUBLE_EQ(plan.tasks[0]->resampleRatio, 16000.0 / 64000.0);

  // An automatic rate above the largest table rate is the largest table rate.
  list.RemoveAll();
  settings.encoderSampleRate = 0;
  Load({Row("hi1.mp3", 10, 1.0, 200000, 2), Row("hi2.mp3", 10, 1.0, 44100, 2)});
  EXPECT_EQ(JoinFiles(Context(), All(), false).tasks[0]->outputSampleRate, 192000);
  EXPECT_TRUE(JoinIsLossless(CSettings{}).value());  // "JoiMode" 1
  CSettings unknown;
  unknown.joinMode = 3;
  EXPECT_FALSE(JoinIsLossless(unknown).has_value());
}

TEST_F(BuilderTest, JoinAsksForTheOutputUnlessJoiAskMe) {
  settings.joinUseDefaultName = 0;
  settings.joinDefaultName = "Mix";
  Load({Row("a.mp3", 100), Row("b.mp3", 100)});
  // No save answer is scripted, so the question goes unanswered and nothing is built.
  EXPECT_TRUE(JoinFiles(Context(), All(), true).empty());  // cancelled
  ASSERT_EQ(prompts.saveRequests.size(), 1u);
  EXPECT_EQ(prompts.saveRequests[0].initialPath, settings.joinOutputFolder + "Mix");
  EXPECT_EQ(prompts.saveRequests[0].defaultExtension, "mp3");
  EXPECT_EQ(prompts.saveRequests[0].filterDescription, "MP3 Files  (*.mp3)");
  EXPECT_TRUE(prompts.saveRequests[0].overwritePrompt);
  prompts.saveAnswers = {std::string("/music/chosen.mp3")};
  const CJobPlan plan = JoinFiles(Context(), All(), true);
  ASSERT_EQ(plan.tasks.size(), 1u);
  EXPECT_EQ(plan.tasks[0]->outputPath, "/music/chosen.mp3");
  // A path chosen in the question needs no output folder made.
  EXPECT_TRUE(plan.outputFolders.empty());
}

TEST_F(BuilderTest, ALosslessJoinKeepsItsLayersExtension) {
  struct Case {
    MpegLayer layer;
    bool lossless;
    const char* extension;
  } cases[] = {{MpegLayer::kII, true, "mp2"},
               {MpegLayer::kI, true, "mp1"},
               {MpegLayer::kIII, true, "mp3"},
               // The encoder writes MP3 whatever it decoded.
               {MpegLayer::kII, false, "mp3"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.extension + std::string(c.lossless ? " lossless" : " lossy"));
    list.RemoveAll();
    prompts.saveRequests.clear();
    CListEntry a = Row("a.mp2", 10);
    CListEntry b = Row("b.mp2", 10);
    a.layer = b.layer = c.layer;
    a.album = b.album = "Album";
    Load({a, b});
    const std::string ext = c.extension;

    settings.joinUseDefaultName = 1;
    CJobPlan plan = JoinFiles(Context(), All(), c.lossless);
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0]->outputPath, settings.joinOutputFolder + "Untitled." + ext);

    // Grouping by album puts both rows in one group named after their album.
    CFileListGrouping adapter(list);
    CGrouping grouping(adapter, settings);
    grouping.GroupByColumn(static_cast<int>(ListColumn::kAlbum));
    plan = JoinGroups(Context(), grouping, c.lossless);
    ASSERT_EQ(plan.tasks.size(), 1u);
    EXPECT_EQ(plan.tasks[0]->outputPath, settings.joinOutputFolder + "Album." + ext);

    settings.joinUseDefaultName = 0;
    EXPECT_TRUE(JoinFiles(Context(), All(), c.lossless).empty());  // cancelled
    ASSERT_EQ(prompts.saveRequests.size(), 1u);
    EXPECT_EQ(prompts.saveRequests[0].defaultExtension, ext);
    std::string upper = ext;
    for (char& ch : upper)
      ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(prompts.saveRequests[0].filterDescription, upper + " Files  (*." + ext + ")");
  }
}

TEST(JoinOutputFileName, NeverLeavesTheOutputFolder) {
  CSettings settings;
  // Characters a file name cannot hold become underscores, an empty name becomes "_", and long
  // names are cut so the name with ".mp3" is 255 characters.
  const std::pair<std::string, std::string> cases[] = {
      {"Untitled", "Untitled.mp3"},
      {"", "_.mp3"},
      {"..", "...mp3"},
      {"../../etc/passwd", ".._.._etc_passwd.mp3"},
      {"Artist: Album?", "Artist_ Album_.mp3"},
      {std::string(300, 'x'), std::string(251, 'x') + ".mp3"},
  };
  for (const auto& [text, name] : cases)
    EXPECT_EQ(JoinOutputFileName(text, settings), name) << text;
}

// ---- join by groups ----

TEST_F(BuilderTest, JoinGroupsMakesOneOutputPerGroupOfTwoOrMore) {
  CFileListGrouping adapter(list);
  CGrouping grouping(adapter, settings);
  Load({Row("a1.mp3", 10), Row("b1.mp3", 10), Row("a2.mp3", 10), Row("c1.mp3", 10)});
  // Before any grouping, JoinGroups refuses with a single error.
  EXPECT_TRUE(JoinGroups(Context(), grouping, true).empty());
  EXPECT_EQ(Messages(), std::vector<std::string>{kGroupFirstMessage});
  EXPECT_EQ(prompts.messages[0].caption, "Error");

  // Albums "A/B" (twice), "B" (once) and "A_B" (twice) after the list's sort by album.
  list.RemoveAll();
  std::vector<CListEntry> rows = {Row("a1.mp3", 10), Row("b1.mp3", 10), Row("a2.mp3", 20),
                                  Row("c1.mp3", 10), Row("c2.mp3", 10)};
  for (auto [i, album] : std::vector<std::pair<int, const char*>>{
           {0, "A/B"}, {1, "B"}, {2, "A/B"}, {3, "A_B"}, {4, "A_B"}})
    rows[static_cast<std::size_t>(i)].album = album;
  Load(rows);
  grouping.GroupByColumn(static_cast<int>(ListColumn::kAlbum));
  prompts.messages.clear();
  const CJobPlan plan = JoinGroups(Context(), grouping, true);
  EXPECT_TRUE(prompts.messages.empty());
  EXPECT_TRUE(plan.byGroups);
  EXPECT_EQ(plan.jobMode, JobMode::kJoin);
  ASSERT_EQ(plan.tasks.size(), 2u);
  // "A/B" cleans to "A_B": the second group gets the next free name, not the first's.
  EXPECT_EQ(plan.tasks[0]->outputPath, settings.joinOutputFolder + "A_B.mp3");
  EXPECT_EQ(plan.tasks[1]->outputPath, settings.joinOutputFolder + "A_B (2).mp3");
  EXPECT_EQ(plan.tasks[0]->joinSources.size(), 2u);
  EXPECT_EQ(plan.tasks[0]->joinSources[1].path, (dir / "a2.mp3").string());
  EXPECT_EQ(plan.tasks[1]->taskIndex, 1);
  // Only groups of two or more are joined: 10 + 20 s and 10 + 10 s give 50 s, while the lone "B"
  // row is left alone.
  EXPECT_EQ(plan.jobTotalSamples, kCdRate * 50);
  EXPECT_TRUE(prompts.saveRequests.empty());

  // A mismatch in one group leaves that group out, named with its reason; the others are
  // joined.
  list.RemoveAll();
  rows[4] = Row("c2.mp3", 10, 1.0, 48000, 2);
  rows[4].album = "A_B";
  Load(rows);
  const CJobPlan partial = JoinGroups(Context(), grouping, true);
  ASSERT_EQ(partial.tasks.size(), 1u);
  EXPECT_EQ(partial.tasks[0]->outputPath, settings.joinOutputFolder + "A_B.mp3");
  EXPECT_EQ(partial.tasks[0]->joinSources[1].path, (dir / "a2.mp3").string());
  EXPECT_EQ(Messages(), std::vector<std::string>{
                            "The group \"A_B\" is not joined:\nCan NOT Perform a Lossless Joining "
                            "Task!\r\n\r\nMismatched Sampling Frequency.\r\n\r\n" +
                            RowPath("c1.mp3") + " and " + RowPath("c2.mp3") +
                            " differ in sampling frequency."});
  // Refusing some groups is a warning; refusing all of them is an error.
  EXPECT_EQ(prompts.messages.back().icon, MessageIcon::kWarning);

  // When every group is refused, nothing runs.
  list.RemoveAll();
  rows[2] = Row("a2.mp3", 20, 1.0, 48000, 2);
  rows[2].album = "A/B";
  Load(rows);
  prompts.messages.clear();
  EXPECT_TRUE(JoinGroups(Context(), grouping, true).empty());
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);
}

TEST_F(BuilderTest, GroupingByKindLabelsTheListsOwnRows) {
  CFileListGrouping adapter(list);
  CGrouping grouping(adapter, settings);
  std::vector<CListEntry> rows = {Row("a.mp3", 10), Row("b.mp3", 10), Row("c.mp3", 10)};
  for (const CListEntry& row : rows)
    test::WriteFileBytes(row.FullPath(), {0});  // grouping drops rows whose file is gone
  Load(rows);
  // Counting two rows per group labels them with three-digit group numbers.
  settings.groupFileCount = 2;
  grouping.GroupByKind(GroupingKind::kCount);
  std::vector<std::string> labels;
  for (const CListEntry& row : list.Entries())
    labels.push_back(row.groupLabel);
  EXPECT_EQ(labels, (std::vector<std::string>{"Group 001", "Group 001", "Group 002"}));
}

TEST_F(BuilderTest, JoinGroupsLossyTagsAreThoseEveryRowOfTheGroupShares) {
  CFileListGrouping adapter(list);
  CGrouping grouping(adapter, settings);
  std::vector<CListEntry> rows = {Row("a.mp3", 10), Row("b.mp3", 10), Row("c.mp3", 10)};
  rows[0].genre = rows[1].genre = "Jazz";
  rows[2].genre = "Rock";  // the last row differs: the group has no shared genre
  Load(rows);
  grouping.GroupByColumn(static_cast<int>(ListColumn::kArtist));
  const CJobPlan plan = JoinGroups(Context(), grouping, false);
  ASSERT_EQ(plan.tasks.size(), 1u);
  // Only ARTIST is shared by all three rows, so genre is left out.
  EXPECT_EQ(plan.tasks[0]->outputTags, (std::map<std::string, std::string>{{"ARTIST", "Artist"}}));
  EXPECT_EQ(plan.tasks[0]->outputPath, settings.joinOutputFolder + "Artist.mp3");
}

}  // namespace
}  // namespace sundrel
