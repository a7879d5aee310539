// Cue sheet import: the plan of a sheet (texts, places, pregaps, refusals), the rows it
// becomes, the search for the audio file, and every sheet of the corpus.
#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "app/jobs/cue_import.h"
#include "app/jobs/cue_sheet.h"
#include "app/jobs/file_info_reader.h"
#include "app/jobs/utf_text.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

// libcue 2.2 does not free the disc it was building when a sheet fails to parse: a leak of
// the library, a few kilobytes per broken sheet, which the leak checker is told to ignore.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libcue.so\n";
}

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// A finder that takes every file the sheet names, as it names it.
std::optional<fs::path> TakeAll(const fs::path& named) {
  return named;
}

const char* kAlbumSheet = R"(CATALOG 1234567890123
PERFORMER "Disc Perf"
TITLE "Disc Title"
SONGWRITER "Disc Writer"
UPC_EAN 0123456789012
FILE "image.wav" WAVE
  TRACK 01 AUDIO
    TITLE "One"
    ISRC ABCDE1234567
    INDEX 00 00:00:00
    INDEX 01 00:00:33
  TRACK 02 AUDIO
    TITLE "Two"
    PERFORMER "Guest"
    SONGWRITER "Own Writer"
    UPC_EAN "TRACK2ISRC"
    GENRE "Blues"
    INDEX 01 03:00:00
  TRACK 03 AUDIO
    TITLE "Three"
    DISC_ID "ID3"
    GENRE "Funk"
    INDEX 00 05:00:00
    INDEX 01 05:02:00
  TRACK 04 AUDIO
    INDEX 01 07:00:00
)";

TEST(PlanCueSheet, TextsAndFallbacks) {
  const CueSheetPlan plan = PlanCueSheet(kAlbumSheet, "/discs", TakeAll);
  ASSERT_EQ(plan.refusal, "");
  EXPECT_EQ(plan.trackCount, 4);
  ASSERT_EQ(plan.tracks.size(), 4u);
  const CueTrackPlan& one = plan.tracks[0];
  const CueTrackPlan& two = plan.tracks[1];
  const CueTrackPlan& three = plan.tracks[2];
  const CueTrackPlan& four = plan.tracks[3];
  EXPECT_EQ(one.file, fs::path("/discs/image.wav"));
  EXPECT_EQ(one.number, 1);
  EXPECT_EQ(four.number, 4);
  for (const CueTrackPlan& track : plan.tracks) {
    EXPECT_EQ(track.albumArtist, "Disc Perf");
    EXPECT_EQ(track.album, "Disc Title");
    EXPECT_EQ(track.albumWriter, "Disc Writer");
    EXPECT_EQ(track.catalog, "1234567890123");
    EXPECT_EQ(track.upc, "0123456789012");
  }
  EXPECT_EQ(one.title, "One");
  EXPECT_EQ(four.title, "");  // no fallback to the album title
  EXPECT_EQ(one.artist, "Disc Perf");
  EXPECT_EQ(two.artist, "Guest");
  EXPECT_EQ(one.writer, "Disc Writer");
  EXPECT_EQ(two.writer, "Own Writer");
  EXPECT_EQ(one.isrc, "ABCDE1234567");
  EXPECT_EQ(two.isrc, "TRACK2ISRC");  // CD-TEXT UPC/ISRC when the track has no ISRC
  EXPECT_EQ(three.isrc, "");
  // The disc has no genre and no disc id: the first track value met stays for the rest.
  EXPECT_EQ(one.genre, "");
  EXPECT_EQ(two.genre, "Blues");
  EXPECT_EQ(three.genre, "Blues");
  EXPECT_EQ(four.genre, "Blues");
  EXPECT_EQ(two.discId, "");
  EXPECT_EQ(three.discId, "ID3");
  EXPECT_EQ(four.discId, "ID3");
}

TEST(PlanCueSheet, PlacesAndPregaps) {
  const CueSheetPlan plan = PlanCueSheet(kAlbumSheet, "/discs", TakeAll);
  ASSERT_EQ(plan.tracks.size(), 4u);
  struct Place {
    std::int64_t start, length;
  };
  // Track 1 keeps its lead-in from INDEX 00. Track 3's pregap (INDEX 00 at 5:00:00, INDEX 01
  // at 5:02:00, 150 frames) ends track 2 two seconds later and starts track 3 at INDEX 01.
  // The last track runs to the end of the file.
  const Place expected[] = {{0, 13500}, {13500, 9150}, {22650, 8850}, {31500, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(plan.tracks[i].startFrames, expected[i].start) << i;
    EXPECT_EQ(plan.tracks[i].lengthFrames, expected[i].length) << i;
  }
}

TEST(PlanCueSheet, PregapNeverCrossesIntoAnotherFile) {
  const char* sheet = R"(FILE "a.wav" WAVE
  TRACK 01 AUDIO
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    INDEX 01 01:00:00
FILE "b.wav" WAVE
  TRACK 03 AUDIO
    INDEX 00 00:00:00
    INDEX 01 00:02:00
)";
  const CueSheetPlan plan = PlanCueSheet(sheet, "/d", TakeAll);
  ASSERT_EQ(plan.tracks.size(), 3u);
  EXPECT_EQ(plan.tracks[1].file, fs::path("/d/a.wav"));
  EXPECT_EQ(plan.tracks[1].lengthFrames, 0);  // to the end of a.wav, not beyond
  EXPECT_EQ(plan.tracks[2].file, fs::path("/d/b.wav"));
  EXPECT_EQ(plan.tracks[2].startFrames, 150);
}

std::string NumberedSheet(int tracks, const char* firstMode = "AUDIO") {
  std::string sheet = "FILE \"x.mp3\" MP3\n";
  for (int i = 1; i <= tracks; ++i) {
    char line[120];
    std::snprintf(line, sizeof line, "  TRACK %02d %s\n    INDEX 01 %02d:00:00\n", i,
                  i == 1 ? firstMode : "AUDIO", i);
    sheet += line;
  }
  return sheet;
}

TEST(PlanCueSheet, RefusalsAndSkippedTracks) {
  struct Case {
    std::string sheet;
    const char* refusal;
    std::size_t tracks;
  };
  const Case cases[] = {
      {NumberedSheet(99), "", 99},
      {NumberedSheet(100), kCueInvalidTrackCount, 0},
      {"", kCueInvalidSheet, 0},
      {"garbage\n\x01\x02", kCueInvalidSheet, 0},
      {"FILE \"x.wav\" WAVE\n", kCueInvalidSheet, 0},
      // A data track in an audio sheet is skipped; a sheet of data tracks only is refused.
      {NumberedSheet(2, "MODE1/2352"), "", 1},
      {"FILE \"x.bin\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n", kCueNotAudio, 0},
      // A track with INDEX 00 only has no start: skipped.
      {"FILE \"x.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 00 00:00:00\n", "", 0},
  };
  for (const Case& c : cases) {
    const CueSheetPlan plan = PlanCueSheet(c.sheet, "/d", TakeAll);
    EXPECT_EQ(plan.refusal, c.refusal) << c.sheet;
    EXPECT_EQ(plan.tracks.size(), c.tracks) << c.sheet;
  }
  const CueSheetPlan dataFirst = PlanCueSheet(NumberedSheet(2, "MODE1/2352"), "/d", TakeAll);
  ASSERT_EQ(dataFirst.tracks.size(), 1u);
  EXPECT_EQ(dataFirst.tracks[0].number, 2);
  EXPECT_EQ(dataFirst.trackCount, 2);
}

TEST(PlanCueSheet, LastLineWithoutLineBreakAndRemTexts) {
  // Sheets written by hand often end without a line break; REM GENRE and REM DATE are what
  // most rippers write.
  const std::string sheet =
      "REM GENRE \"Rock\"\r\nREM DATE 1999\r\nFILE \"a.wav\" WAVE\r\n"
      "  TRACK 01 AUDIO\r\n    REM DATE 2001\r\n    INDEX 01 00:00:00\r\n"
      "  TRACK 02 AUDIO\r\n    INDEX 01 01:00:00";
  testing::internal::CaptureStderr();
  const CueSheetPlan plan = PlanCueSheet(sheet, "/d", TakeAll);
  const CueSheetPlan broken = PlanCueSheet("garbage\n\x01\x02", "/d", TakeAll);
  // The parser's own "syntax error" lines never reach the terminal.
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(broken.refusal, kCueInvalidSheet);
  ASSERT_EQ(plan.refusal, "");
  ASSERT_EQ(plan.tracks.size(), 2u);
  EXPECT_EQ(plan.tracks[1].startFrames, 60 * 75);
  EXPECT_EQ(plan.tracks[0].genre, "Rock");
  EXPECT_EQ(plan.tracks[1].genre, "Rock");
  EXPECT_EQ(plan.tracks[0].date, "2001");
  EXPECT_EQ(plan.tracks[1].date, "1999");
}

TEST(PlanCueSheet, TracksWhoseFileIsNotFoundAreSkipped) {
  std::vector<fs::path> asked;
  const CueSheetPlan plan = PlanCueSheet(
      "FILE \"sub\\\\a.wav\" WAVE\n  TRACK 01 AUDIO\n    INDEX 01 00:00:00\n"
      "FILE \"/abs/b.wav\" WAVE\n  TRACK 02 AUDIO\n    INDEX 01 00:00:00\n",
      "/sheets", [&](const fs::path& named) -> std::optional<fs::path> {
        asked.push_back(named);
        if (named.filename() == "b.wav")
          return fs::path("/found/b.mp3");
        return std::nullopt;
      });
  // "\" separates folders; a relative name starts in the sheet's folder.
  EXPECT_EQ(asked, (std::vector<fs::path>{"/sheets/sub/a.wav", "/abs/b.wav"}));
  ASSERT_EQ(plan.tracks.size(), 1u);
  EXPECT_EQ(plan.tracks[0].number, 2);
  EXPECT_EQ(plan.tracks[0].file, fs::path("/found/b.mp3"));
}

TEST(FillCueTrackEntry, SamplesAndTexts) {
  CListEntry file;
  file.name = "image.mp3";
  file.sampleRate = 44100;
  file.channels = 2;
  file.totalSamples = 44100 * 2 * 600;  // ten minutes
  file.sizeMB = 9;
  file.date = "2001";
  file.title = "File Title";
  file.entryKind = kEntryKindFile;

  CueTrackPlan track;
  track.number = 3;
  track.startFrames = 150;   // 2 s
  track.lengthFrames = 750;  // 10 s
  track.title = "Three";
  track.artist = "Artist";
  CListEntry entry = file;
  FillCueTrackEntry(track, 12, entry);
  EXPECT_TRUE(entry.isCueTrack);
  EXPECT_EQ(entry.trackNumber, 3);
  EXPECT_EQ(entry.trackTotal, 12);
  EXPECT_EQ(entry.track, "3/12");
  EXPECT_EQ(entry.title, "Three");
  EXPECT_EQ(entry.artist, "Artist");
  EXPECT_EQ(entry.date, "2001");  // from the file
  EXPECT_EQ(entry.entryKind, kEntryKindFile);
  track.date = "1987";  // the sheet's REM DATE wins
  CListEntry dated = file;
  FillCueTrackEntry(track, 12, dated);
  EXPECT_EQ(dated.date, "1987");
  EXPECT_EQ(entry.trackStartSample, 176400u);
  EXPECT_EQ(entry.totalSamples, 882000u);
  EXPECT_DOUBLE_EQ(entry.duration, 10.0);
  EXPECT_EQ(entry.sizeMB, 0);

  track.lengthFrames = 0;  // to the end of the file
  entry = file;
  FillCueTrackEntry(track, 12, entry);
  EXPECT_EQ(entry.totalSamples, 44100u * 2 * 598);

  track.startFrames = 75 * 700;  // past the end: nothing left, no wrap-around
  entry = file;
  FillCueTrackEntry(track, 12, entry);
  EXPECT_EQ(entry.totalSamples, 0u);
  EXPECT_EQ(entry.duration, 0);
}

TEST(CueFramesToSamples, WholeSampleFramesPerChannel) {
  struct Case {
    std::int64_t frames;
    int rate, channels;
    std::uint64_t samples;
  };
  const Case cases[] = {
      {75, 44100, 2, 88200},
      {1, 44100, 2, 1176},
      {1, 32000, 2, 854},  // 426.67 per channel
      {2, 32000, 1, 853},
      {0, 44100, 2, 0},
      {-5, 44100, 2, 0},
      {75, 0, 2, 0},
      {450000, 48000, 2, 576000000},
  };
  for (const Case& c : cases)
    EXPECT_EQ(CueFramesToSamples(c.frames, c.rate, c.channels), c.samples) << c.frames;
}

// ---- on the disc ----

TEST(FindCueAudioFile, SameStemAcceptedExtension) {
  test::TempDir dir;
  for (const char* name : {"image.mp3", "image.MP2", "other.wav", "x.y.mp3", "noext", "song.mp3"})
    test::WriteFileBytes(dir / name, {0});
  fs::create_directory(dir / "dir.mp3");
  fs::create_directory(dir / "dir");
  const std::vector<std::string> accepted = {"MP1", "MP2", "MP3"};
  struct Case {
    fs::path named;
    const char* found;  // nullptr: none
  };
  const Case cases[] = {
      {dir / "image.mp3", "image.mp3"},
      {dir / "image.wav", "image.MP2"},   // the first by name
      {dir / "IMAGE.flac", "image.MP2"},  // letter case of the stem differs
      {dir / "other.wav", nullptr},
      {dir / "x.y.flac", "x.y.mp3"},
      {dir / "noext", nullptr},
      {dir / "dir.wav", nullptr},  // a folder is no audio file
      {dir / "missing.wav", nullptr},
      {"/no/such/folder/song.flac", "song.mp3"},  // the bare name beside the sheet
  };
  for (const Case& c : cases) {
    const std::optional<fs::path> found = FindCueAudioFile(c.named, dir.path(), accepted);
    if (c.found == nullptr) {
      EXPECT_FALSE(found.has_value()) << c.named << " gave " << found.value_or("");
    } else {
      EXPECT_EQ(found, dir / c.found) << c.named;
    }
  }
  // Only accepted extensions count.
  EXPECT_FALSE(FindCueAudioFile(dir / "image.wav", dir.path(), {"MP1"}).has_value());
}

class CueImportOnDisk : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), dir_ / "image.mp3");
  }

  // Reads files as AddOneFile does, counting the reads.
  CueEntryReader Reader() {
    return [this](const fs::path& file) {
      ++reads_[file.filename().string()];
      return reader_.Read(file, true);
    };
  }

  bool Import(const fs::path& sheet, std::vector<CListEntry>& rows) {
    return ImportCueSheet(sheet, true, {"MP1", "MP2", "MP3"}, Reader(), prompts_, rows);
  }

  test::TempDir dir_;
  CFileInfoReader reader_;
  test::CScriptedPrompts prompts_;
  std::map<std::string, int> reads_;
};

TEST_F(CueImportOnDisk, TracksOfAnImageNamedAsWav) {
  test::WriteFileBytes(dir_ / "album.cue", [] {
    const std::string text =
        "PERFORMER \"Band\"\r\nTITLE \"Album\"\r\nFILE \"image.wav\" WAVE\r\n"
        "  TRACK 01 AUDIO\r\n    TITLE \"A\"\r\n    INDEX 01 00:00:00\r\n"
        "  TRACK 02 AUDIO\r\n    TITLE \"B\"\r\n    INDEX 01 00:02:00\r\n"
        "  TRACK 03 AUDIO\r\n    TITLE \"C\"\r\n    INDEX 01 00:04:00\r\n";
    return std::vector<std::uint8_t>(text.begin(), text.end());
  }());
  std::vector<CListEntry> rows;
  ASSERT_TRUE(Import(dir_ / "album.cue", rows));
  // The stand-in is told, once for the three tracks, naming both files.
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text,
            (dir_ / "album.cue").string() + ": " + (dir_ / "image.wav").string() +
                " not found; its tracks are read from " + (dir_ / "image.mp3").string());
  EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::kInformation);
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(reads_["image.mp3"], 1);  // one read for the three tracks
  const CListEntry whole = reader_.Read(dir_ / "image.mp3", true);
  for (std::size_t i = 0; i < 3; ++i) {
    const CListEntry& row = rows[i];
    EXPECT_EQ(row.name, "image.mp3");
    EXPECT_EQ(row.path, dir_.path().string() + "/");
    EXPECT_TRUE(row.isCueTrack);
    EXPECT_FALSE(row.unreadable);
    EXPECT_EQ(row.trackNumber, i + 1);
    EXPECT_EQ(row.trackTotal, 3);
    EXPECT_EQ(row.track, std::to_string(i + 1) + "/3");
    EXPECT_EQ(row.artist, "Band");
    EXPECT_EQ(row.album, "Album");
    EXPECT_EQ(row.trackStartSample, 176400u * i);
    EXPECT_EQ(row.sizeMB, 0);
    EXPECT_EQ(row.sampleRate, 44100);
  }
  EXPECT_EQ(rows[0].title, "A");
  EXPECT_EQ(rows[0].totalSamples, 176400u);
  EXPECT_EQ(rows[1].totalSamples, 176400u);
  EXPECT_EQ(rows[2].totalSamples, whole.totalSamples - 352800u);  // the rest of the file
  EXPECT_NEAR(rows[2].duration, whole.duration - 4.0, 1e-9);
}

TEST_F(CueImportOnDisk, Cp1250SheetKeepsItsLettersAndTellsWhatItLeftOut) {
  // Czech titles in Windows-1250 without a mark, one stray byte (0x81, unassigned there) on
  // line 7, and a second image that is not there.
  const auto cp1250 = [](const std::string& utf8) {
    const iconv_t converter = iconv_open("CP1250", "UTF-8");
    std::string input = utf8;
    std::string output(utf8.size(), '\0');
    char* in = input.data();
    char* out = output.data();
    std::size_t inLeft = input.size();
    std::size_t outLeft = output.size();
    EXPECT_NE(iconv(converter, &in, &inLeft, &out, &outLeft), static_cast<std::size_t>(-1));
    iconv_close(converter);
    output.resize(output.size() - outLeft);
    return output;
  };
  const std::string bytes =
      cp1250(
          "PERFORMER \"Česká kapela\"\r\nFILE \"image.wav\" WAVE\r\n"
          "  TRACK 01 AUDIO\r\n    TITLE \"Dumka – Polka\"\r\n    INDEX 01 00:00:00\r\n"
          "  TRACK 02 AUDIO\r\n    TITLE \"Špacírka ") +
      "\x81" +
      cp1250(
          "\"\r\n    INDEX 01 00:02:00\r\nFILE \"gone.wav\" WAVE\r\n"
          "  TRACK 03 AUDIO\r\n    TITLE \"Kolo – Žluťoučký kůň\"\r\n"
          "    INDEX 01 00:00:00\r\n");
  const fs::path sheet = dir_ / "lidovky.cue";
  test::WriteFileBytes(sheet, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
  std::vector<CListEntry> rows;
  ASSERT_TRUE(Import(sheet, rows));
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].artist, "Česká kapela");
  EXPECT_EQ(rows[0].title, "Dumka – Polka");
  EXPECT_EQ(rows[1].title, "Špacírka \xEF\xBF\xBD");  // kept in sight as U+FFFD

  ASSERT_EQ(prompts_.messages.size(), 2u);
  EXPECT_EQ(prompts_.messages[0].text,
            sheet.string() + ": line 7: byte 0x81 has no character in WINDOWS-1250\n" +
                sheet.string() + ": " + (dir_ / "gone.wav").string() +
                " not found; its tracks are skipped");
  EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::kWarning);
  EXPECT_EQ(prompts_.messages[1].icon, MessageIcon::kInformation);
  EXPECT_NE(prompts_.messages[1].text.find((dir_ / "image.mp3").string()), std::string::npos);

  // The one title that stood alone in a sheet reads the same.
  test::WriteFileBytes(sheet, [&] {
    const std::string one = cp1250(
        "FILE \"image.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"Kolo – Žluťoučký kůň\"\r\n"
        "    INDEX 01 00:00:00\r\n");
    return std::vector<std::uint8_t>(one.begin(), one.end());
  }());
  prompts_.messages.clear();
  rows.clear();
  ASSERT_TRUE(Import(sheet, rows));
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].title, "Kolo – Žluťoučký kůň");
  EXPECT_TRUE(prompts_.messages.empty());
}

TEST_F(CueImportOnDisk, Utf16SheetsKeepTheirCharacters) {
  // The Cyrillic sheet names "utf8.wav"; its audio is our MP3 under the same stem.
  fs::copy_file(dir_ / "image.mp3", dir_ / "utf8.mp3");
  const std::vector<std::uint8_t> utf8 =
      test::ReadFileBytes(test::CorpusDir() / "flacon/ru_utf8.cue");
  for (bool bigEndian : {false, true}) {
    std::vector<std::uint8_t> bytes =
        bigEndian ? std::vector<std::uint8_t>{0xFE, 0xFF} : std::vector<std::uint8_t>{0xFF, 0xFE};
    for (char16_t unit : Utf8ToUtf16(std::string(utf8.begin(), utf8.end()))) {
      const auto high = static_cast<std::uint8_t>(unit >> 8);
      const auto low = static_cast<std::uint8_t>(unit & 0xFF);
      bytes.push_back(bigEndian ? high : low);
      bytes.push_back(bigEndian ? low : high);
    }
    test::WriteFileBytes(dir_ / "ru.cue", bytes);
    std::vector<CListEntry> rows;
    ASSERT_TRUE(Import(dir_ / "ru.cue", rows));
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0].name, "utf8.mp3");
    EXPECT_EQ(rows[0].artist,
              "\xD0\xA1\xD1\x83\xD0\xBF\xD0\xB5\xD1\x80 "
              "\xD0\xB3\xD1\x80\xD1\x83\xD0\xBF\xD0\xBF\xD0\xB0");    // Супер группа
    EXPECT_EQ(rows[3].title, "\xD0\xA2\xD1\x80\xD0\xB5\xD0\xBA 04");  // Трек 04
    EXPECT_EQ(rows[0].genre, "Rock & Roll");
  }
  // Nothing was written beside the sheet.
  EXPECT_FALSE(fs::exists(dir_ / "temp.cue"));
}

TEST_F(CueImportOnDisk, RefusalsShowTheirMessage) {
  struct Case {
    std::string name;
    std::string bytes;
    const char* message;
    MessageIcon icon;
  };
  const Case cases[] = {
      {"missing.cue", "", "Couldn't open file!", MessageIcon::kWarning},
      {"garbage.cue", "not a cue sheet", kCueInvalidSheet, MessageIcon::kError},
      {"data.cue", "FILE \"image.bin\" BINARY\n  TRACK 01 MODE1/2352\n    INDEX 01 00:00:00\n",
       kCueNotAudio, MessageIcon::kError},
      {"many.cue", NumberedSheet(100), kCueInvalidTrackCount, MessageIcon::kError},
      {"utf32.cue", std::string("\xFF\xFE\x00\x00", 4), kCueUnsupportedEncoding,
       MessageIcon::kWarning},
      {"huge.cue", std::string(kMaxCueSheetBytes + 1, ' '), kCueInvalidSheet, MessageIcon::kError},
  };
  for (const Case& c : cases) {
    if (c.name != "missing.cue")
      test::WriteFileBytes(dir_ / c.name,
                           std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()));
    prompts_.messages.clear();
    std::vector<CListEntry> rows;
    EXPECT_FALSE(Import(dir_ / c.name, rows)) << c.name;
    EXPECT_TRUE(rows.empty()) << c.name;
    ASSERT_EQ(prompts_.messages.size(), 1u) << c.name;
    // Loaded with others, a refused sheet must say which one it is.
    EXPECT_EQ(prompts_.messages[0].text, (dir_ / c.name).string() + ": " + c.message) << c.name;
    EXPECT_EQ(prompts_.messages[0].icon, c.icon) << c.name;
  }
  // A folder is no sheet either.
  prompts_.messages.clear();
  std::vector<CListEntry> rows;
  EXPECT_FALSE(Import(dir_.path(), rows));
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, dir_.path().string() + ": Couldn't open file!");
  // Read without looking for a mark, a failed open names the sheet.
  prompts_.messages.clear();
  EXPECT_FALSE(ImportCueSheet(dir_ / "gone.cue", false, {"MP3"}, Reader(), prompts_, rows));
  ASSERT_EQ(prompts_.messages.size(), 1u);
  EXPECT_EQ(prompts_.messages[0].text, "Error opening file " + (dir_ / "gone.cue").string());
  EXPECT_EQ(prompts_.messages[0].icon, MessageIcon::kError);
}

TEST(CueImportCorpus, EverySheetLoadsOrIsRefused) {
  // Sheets of other programs' test suites, broken ones included. Each either plans tracks or
  // is refused with one of the known texts; none may crash.
  struct Expect {
    const char* sheet;
    const char* refusal;
    std::size_t tracks;
  };
  const Expect known[] = {
      {"libcue/99_tracks.cue", "", 99},
      {"flac/good.001.cue", "", 28},
      {"flac/bad.137.TRACK_cdda_out_of_range.cue", kCueInvalidSheet, 0},
      {"flac/bad.140.no_TRACKs.cue", kCueInvalidSheet, 0},
      {"securitylab/CVE-2023-43641-poc-simple.cue", "", 0},
      {"flacon/ru_cp1251.cue", "", 4},
      {"flacon/ru_utf8_BOM.cue", "", 4},
  };
  std::size_t sheets = 0;
  for (const auto& item : fs::recursive_directory_iterator(test::CorpusDir())) {
    if (item.path().extension() != ".cue")
      continue;
    ++sheets;
    const std::vector<std::uint8_t> bytes = test::ReadFileBytes(item.path());
    std::vector<CListEntry> rows;
    std::size_t reads = 0;
    const std::string refusal = ImportCueSheetBytes(
        std::string(bytes.begin(), bytes.end()), true, item.path().parent_path(), TakeAll,
        [&](const fs::path& file) {
          ++reads;
          CListEntry entry;
          entry.name = file.filename().string();
          entry.sampleRate = 44100;
          entry.channels = 2;
          entry.totalSamples = 44100ull * 2 * 3600;
          return entry;
        },
        rows);
    const std::string name = fs::relative(item.path(), test::CorpusDir()).string();
    EXPECT_TRUE(refusal.empty() || refusal == kCueInvalidSheet || refusal == kCueNotAudio ||
                refusal == kCueInvalidTrackCount)
        << name << ": " << refusal;
    if (!refusal.empty()) {
      EXPECT_TRUE(rows.empty()) << name;
    }
    for (const CListEntry& row : rows) {
      EXPECT_TRUE(row.isCueTrack) << name;
      EXPECT_GE(row.trackNumber, 1) << name;
      EXPECT_LE(row.trackNumber, row.trackTotal) << name;
    }
    for (const Expect& e : known) {
      if (name == e.sheet) {
        EXPECT_EQ(refusal, e.refusal) << name;
        EXPECT_EQ(rows.size(), e.tracks) << name;
      }
    }
  }
  EXPECT_GE(sheets, 12u);
}

}  // namespace
}  // namespace sundrel
