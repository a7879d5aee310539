// What the pieces of a cut and the output of a join say about themselves: the cue sheet's
// texts in their tags, the source's other frames kept, and a TLEN that gives the output's own
// length.
#include <gtest/gtest.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

// Gives `file` an ID3v2.3 tag with a title, a cover picture and the TLEN text `tlen`.
void TagSource(const fs::path& file, const std::string& tlen) {
  // Opened with property reading off, since only the tags are read or written.
  TagLib::MPEG::File mpeg(file.c_str(), false);
  ASSERT_TRUE(mpeg.isValid());
  // Passing true creates an empty ID3v2 tag when the file has none.
  TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(true);
  tag->setTitle("Whole Image");
  // The tag takes ownership of frames handed to addFrame, so these raw allocations are deleted
  // along with the tag.
  auto* picture = new TagLib::ID3v2::AttachedPictureFrame;
  picture->setMimeType("image/png");
  picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
  // The picture's bytes are filler; later checks only count APIC frames.
  picture->setPicture(TagLib::ByteVector(300, 'p'));
  tag->addFrame(picture);
  auto* length = new TagLib::ID3v2::TextIdentificationFrame("TLEN", TagLib::String::Latin1);
  length->setText(tlen);
  tag->addFrame(length);
  // Saving only the ID3v2 tag with StripNone leaves any other tags in place, and v3 is what the
  // pieces are later expected to keep.
  ASSERT_TRUE(mpeg.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripNone, TagLib::ID3v2::v3));
}

// Returns the first frame's text with that ID as UTF-8, or an empty string when the tag has no
// such frame.
std::string Frame(TagLib::ID3v2::Tag& tag, const char* id) {
  const TagLib::ID3v2::FrameList& frames = tag.frameListMap()[id];
  return frames.isEmpty() ? std::string() : frames.front()->toString().to8Bit(true);
}

// Runs info --json on the file and reads the number after "totalSamples":; the offset 15 is that
// key's length including both quotes and the colon, and stoull stops at the next non-digit. A
// missing key records a failure and returns 0.
std::uint64_t TotalSamples(const CliSandbox& box, const fs::path& file) {
  const ProcessResult info = box.Run({"info", "--json", file.string()});
  EXPECT_EQ(info.exitCode, 0) << info.err;
  const std::size_t at = info.out.find("\"totalSamples\":");
  EXPECT_NE(at, std::string::npos);
  return at == std::string::npos ? 0 : std::stoull(info.out.substr(at + 15));
}

TEST(CliMetadata, CueTrackPiecesCarryTheSheetsTextsAndKeepTheCover) {
  CliSandbox box;
  const fs::path source = CopyInto(SixSecondTone(), box / "src", "image.mp3");
  // "6000" matches the whole six-second source, so each piece's TLEN must change to its own,
  // shorter length.
  TagSource(source, "6000");
  // Cue times are minutes:seconds:frames, so track 2 starts at 3 s and each piece is about 3 s.
  // The sheet-level PERFORMER is expected as TPE2 on both pieces, while track 2's own PERFORMER
  // replaces TPE1 for that piece only.
  const std::string sheet =
      "REM GENRE \"Ambient\"\r\nREM DATE 1999\r\nPERFORMER \"The Band\"\r\nTITLE \"The Album\"\r\n"
      "FILE \"image.mp3\" MP3\r\n  TRACK 01 AUDIO\r\n    TITLE \"First\"\r\n"
      "    INDEX 01 00:00:00\r\n  TRACK 02 AUDIO\r\n    TITLE \"Second\"\r\n"
      "    PERFORMER \"Guest\"\r\n    INDEX 01 00:03:00\r\n";
  WriteFileBytes(box / "src" / "image.cue", std::vector<std::uint8_t>(sheet.begin(), sheet.end()));
  const std::vector<std::uint8_t> original = ReadFileBytes(source);

  // The length is the longest the parser accepts, far past the six-second source.
  const ProcessResult cut = box.Run(
      {"cut", "--length", "23:59:59", "--set", "ID3v1=1", "--out-dir", (box / "out").string(),
       "--pattern", "[Track Number XX] [Track Title]", (box / "src" / "image.cue").string()});
  ASSERT_EQ(cut.exitCode, 0) << cut.err;
  // The source must be byte for byte unchanged: the cut only writes new files.
  EXPECT_EQ(ReadFileBytes(source), original);

  struct Expected {
    const char* file;
    const char* title;
    const char* performer;
    const char* track;
  };
  const Expected pieces[] = {{"01 First.mp3", "First", "The Band", "1/2"},
                             {"02 Second.mp3", "Second", "Guest", "2/2"}};
  for (const Expected& e : pieces) {
    const fs::path piece = box / "out" / e.file;
    ASSERT_TRUE(fs::exists(piece)) << e.file << "\n" << cut.err;
    // Integer conversion of the sample count to milliseconds, truncating; for example 264600
    // samples give 264600 * 1000 / 88200 = 3000 ms.
    const std::uint64_t ms = TotalSamples(box, piece) * 1000 / 88200;
    TagLib::MPEG::File mpeg(piece.c_str(), false);
    TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr) << e.file;
    EXPECT_EQ(tag->header()->majorVersion(), 3u) << e.file;
    EXPECT_EQ(Frame(*tag, "TIT2"), e.title);
    EXPECT_EQ(Frame(*tag, "TPE1"), e.performer);
    EXPECT_EQ(Frame(*tag, "TPE2"), "The Band");
    EXPECT_EQ(Frame(*tag, "TALB"), "The Album");
    EXPECT_EQ(Frame(*tag, "TRCK"), e.track);
    EXPECT_EQ(Frame(*tag, "TCON"), "Ambient");
    EXPECT_EQ(tag->year(), 1999u);
    // Exactly one APIC: the cover is copied once, not duplicated.
    EXPECT_EQ(tag->frameListMap()["APIC"].size(), 1u) << e.file;
    // TLEN must lie within 1 ms of this piece's own length, not the source's 6000.
    EXPECT_NEAR(std::stod(Frame(*tag, "TLEN")), static_cast<double>(ms), 1.0) << e.file;
    TagLib::ID3v1::Tag* v1 = mpeg.ID3v1Tag(false);
    ASSERT_NE(v1, nullptr) << e.file;
    EXPECT_EQ(v1->title().to8Bit(true), e.title);
    // The ID3v1 tag exists because of --set ID3v1=1; its track is the leading digit of "1/2" or
    // "2/2".
    EXPECT_EQ(v1->track(), e.track[0] == '1' ? 1u : 2u);
  }
}

TEST(CliMetadata, CopiedTlenGivesThePiecesLength) {
  // "6000" is rewritten in place; "9" has too few digits and needs the tag rewritten.
  for (const char* tlen : {"6000", "9"}) {
    CliSandbox box;
    const fs::path source = CopyInto(SixSecondTone(), box / "src", "tone.mp3");
    TagSource(source, tlen);
    const ProcessResult cut = box.Run({"cut", "--length", "3", "--out-dir", (box / "out").string(),
                                       "--pattern", "[Section Number]", source.string()});
    ASSERT_EQ(cut.exitCode, 0) << cut.err;
    for (const char* name : {"001.mp3", "002.mp3"}) {
      const fs::path piece = box / "out" / name;
      ASSERT_TRUE(fs::exists(piece)) << name;
      // Each piece's length comes from info, so TLEN is checked against what was actually written,
      // not against the 3 s asked for.
      const std::uint64_t ms = TotalSamples(box, piece) * 1000 / 88200;
      TagLib::MPEG::File mpeg(piece.c_str(), false);
      TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(false);
      ASSERT_NE(tag, nullptr);
      EXPECT_NEAR(std::stod(Frame(*tag, "TLEN")), static_cast<double>(ms), 1.0)
          << tlen << " " << name;
      EXPECT_EQ(Frame(*tag, "TIT2"), "Whole Image");
      EXPECT_EQ(tag->frameListMap()["APIC"].size(), 1u);
    }
  }
}

TEST(CliMetadata, JoinedTlenGivesTheJoinsLength) {
  // Two 6 s pieces make 12 s: "60000" takes the length in place, "6000" has a digit too few
  // and needs the tag written again; the join keeps the first source's other frames.
  for (const char* tlen : {"60000", "6000"}) {
    CliSandbox box;
    const fs::path first = CopyInto(SixSecondTone(), box / "src", "a.mp3");
    CopyInto(SixSecondTone(), box / "src", "b.mp3");
    TagSource(first, tlen);
    const fs::path joined = box / "joined.mp3";
    const ProcessResult join = box.Run({"join", "--join-mode", "standard", "-o", joined.string(),
                                        first.string(), (box / "src" / "b.mp3").string()});
    ASSERT_EQ(join.exitCode, 0) << join.err;
    const std::uint64_t ms = TotalSamples(box, joined) * 1000 / 88200;
    // Checks that the join holds both six-second sources before its TLEN is compared with its
    // length.
    ASSERT_GT(ms, 11900u);
    TagLib::MPEG::File mpeg(joined.c_str(), false);
    TagLib::ID3v2::Tag* tag = mpeg.ID3v2Tag(false);
    ASSERT_NE(tag, nullptr);
    EXPECT_NEAR(std::stod(Frame(*tag, "TLEN")), static_cast<double>(ms), 1.0) << tlen;
    EXPECT_EQ(Frame(*tag, "TIT2"), "Whole Image");
    EXPECT_EQ(tag->frameListMap()["APIC"].size(), 1u);
    // Still one TLEN: whether rewritten in place or with the tag written again, the join replaces
    // the frame instead of adding a second.
    EXPECT_EQ(tag->frameListMap()["TLEN"].size(), 1u);
  }
}

}  // namespace
}  // namespace sundrel::test
