/*
 * Checks how CTags splits an MPEG audio stream into leading tags, trailing tags and the audio
 * range left between them. Byte builders assemble each tag kind (ID3v1, ID3v2, APE, Lyrics3,
 * MusicMatch) with exact sizes, and a CMPAMemoryStream serves those bytes to CTags. List then
 * walks the result through GetNextTag and reduces each tag to its kind, offset and length.
 * Well-formed and damaged layouts run as parameterised cases, and the single locators are also
 * called directly with chosen ranges. Errors go through a notice port that records every report,
 * and real files are read both from memory and through CMPAFileStream.
 */
#include "engine/mpa/tags.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mpa/ape_tag.h"
#include "engine/mpa/id3v1_tag.h"
#include "engine/mpa/id3v2_tag.h"
#include "engine/mpa/lyrics3_tag.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_file_stream.h"
#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/musicmatch_tag.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- Byte builders for each tag kind ------------------------------------------------

Bytes operator+(Bytes a, const Bytes& b) {
  // Concatenation by value, so chains such as Text("ID3") + Bytes{...} + Synchsafe(n) build a tag
  // left to right without touching the operands.
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// Characters only, with no terminating zero, so a signature like "TAG" takes exactly three bytes.
Bytes Text(const std::string& text) {
  return Bytes(text.begin(), text.end());
}

// Stand-in for audio frames: a byte pattern that spells no tag signature.
Bytes Audio(std::size_t count) {
  Bytes bytes(count);
  // Values run from 0x80 to 0xBC (128 plus 0 to 60), all outside ASCII, so no run of them can
  // match an ASCII signature such as "TAG" or "APETAGEX".
  for (std::size_t i = 0; i < count; ++i)
    bytes[i] = static_cast<std::uint8_t>(0x80 + i % 61);
  return bytes;
}

// Seven bits per byte, most significant first, with the top bit always clear; e.g. 290 gives 0, 0,
// 2, 34 because 290 = 2 * 128 + 34. Bits above the 28th are dropped.
Bytes Synchsafe(std::uint32_t value) {
  return {static_cast<std::uint8_t>((value >> 21) & 0x7F),
          static_cast<std::uint8_t>((value >> 14) & 0x7F),
          static_cast<std::uint8_t>((value >> 7) & 0x7F), static_cast<std::uint8_t>(value & 0x7F)};
}

// Least significant byte first, the order in which the APE blocks and the MusicMatch offsets store
// their numbers.
Bytes LittleEndian32(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
          static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
}

// ID3v2.<major>.<revision> with `size` bytes of frames; with a footer the flags say so.
Bytes ID3v2(std::uint32_t size, bool footer, std::uint8_t major = 4, std::uint8_t revision = 0) {
  // 0x10 is the footer bit; the same flags byte goes into both header and footer so the two agree.
  std::uint8_t flags = footer ? 0x10 : 0x00;
  // The 10-byte header is signature, two version bytes, flags and synchsafe size; the size
  // excludes header and footer, so ID3v2(290, false) is 300 bytes and ID3v2(180, true) is 200.
  Bytes header = Text("ID3") + Bytes{major, revision, flags} + Synchsafe(size);
  Bytes tag = header + Bytes(size, 0);
  // The footer repeats the header with the signature reversed and adds 10 more bytes.
  if (footer)
    tag = tag + Text("3DI") + Bytes{major, revision, flags} + Synchsafe(size);
  return tag;
}

Bytes ID3v1(bool trackNumber) {
  // 128 bytes in all: the signature plus 125 spaces, so every text field is blank.
  Bytes tag = Text("TAG") + Bytes(125, ' ');
  // A zero at 125 followed by a non-zero byte at 126 makes an ID3v1.1 tag with track 7; the two
  // letters keep the comment full, and TagVersionTest reads that as version 1.0.
  tag[125] = trackNumber ? 0 : 'x';
  tag[126] = trackNumber ? 7 : 'y';
  tag[127] = 12;  // genre
  return tag;
}

Bytes APEBlock(std::uint32_t version, std::uint32_t size, std::uint32_t flags) {
  // 32 bytes: signature (8), version, size, item count (fixed at 3) and flags, then 8 reserved
  // zero bytes.
  return Text("APETAGEX") + LittleEndian32(version) + LittleEndian32(size) + LittleEndian32(3) +
         LittleEndian32(flags) + Bytes(8, 0);
}

// An APE tag with `items` bytes of items; v2 may have a header (flag bit 31 in both blocks).
Bytes APE(std::uint32_t version, bool header, std::uint32_t items = 50) {
  // The size counts the items plus the 32-byte footer but not the header, so APE(2000, true) is 32
  // + 50 + 32 = 114 bytes and a footer-only tag is 82.
  std::uint32_t size = items + 32;
  std::uint32_t flags = header ? 0x80000000u : 0;
  // Bit 29 is set only in the header block, which marks it as the header; bit 31 in both blocks
  // says a header exists.
  Bytes tag = header ? APEBlock(version, size, flags | 0x20000000u) : Bytes{};
  return tag + Bytes(items, 'i') + APEBlock(version, size, flags);
}

Bytes Lyrics3v2(std::size_t fields) {
  // `fields` counts the whole field area including the 11-byte start marker, so it must be at
  // least 11; 6 size digits and the 9-byte end marker follow, giving fields + 15 bytes (100 gives
  // 115).
  Bytes body = Text("LYRICSBEGIN") + Bytes(fields - 11, 'L');
  // Six digits plus the terminating zero that snprintf writes; Text stops before that zero.
  char digits[7];
  std::snprintf(digits, sizeof digits, "%06zu", fields);
  return body + Text(digits) + Text("LYRICS200");
}

Bytes Lyrics3v1(std::size_t lyrics) {
  // An 11-byte start marker, the lyrics and a 9-byte end marker make lyrics + 20 bytes (40 gives
  // 60, 5100 gives 5120).
  return Text("LYRICSBEGIN") + Bytes(lyrics, 'l') + Text("LYRICSEND");
}

// A MusicMatch tag: optional 256-byte header, `images` bytes between the image extension
// and the version information, the version block, `metadata` bytes, the data offsets and
// the footer.
Bytes MusicMatch(const std::string& version, std::uint32_t metadata, std::uint32_t images,
                 bool header) {
  // Without the header the tag is images + 256 (version block) + metadata + 20 (offsets) + 48
  // (footer) bytes, the images + metadata + 324 used in the layouts; the header adds 256 more.
  Bytes tag;
  if (header)
    tag = Text("18273645") + Bytes(248, 0);
  std::uint32_t imageExtension = 1000;  // relative offsets; only their difference counts
  // Five little-endian offsets, 20 bytes in all. The fourth minus the first equals `images`, and
  // the fourth sits 56 bytes before the tag's end (20 - 12 + 48), which DamagedLayouts patches.
  Bytes offsets = LittleEndian32(imageExtension) + LittleEndian32(imageExtension + 4) +
                  LittleEndian32(0) + LittleEndian32(imageExtension + images) +
                  LittleEndian32(imageExtension + images + 256);
  // 48 bytes: a 32-byte text, the 4-character version and 12 spaces.
  Bytes footer = Text("Brava Software Inc.             ") + Text(version) + Bytes(12, ' ');
  return tag + Bytes(images, 'p') + Text("18273645") + Bytes(248, 0) + Bytes(metadata, 'm') +
         offsets + footer;
}

// ---- Results ---------------------------------------------------------------------------

std::string KindOf(const CTag* tag) {
  // Identifies the concrete tag class by dynamic_cast and returns "?" for any other CTag, so an
  // unexpected class shows up as a mismatch in the comparison.
  if (dynamic_cast<const CID3V1Tag*>(tag))
    return "ID3v1";
  if (dynamic_cast<const CID3V2Tag*>(tag))
    return "ID3v2";
  if (dynamic_cast<const CAPETag*>(tag))
    return "APE";
  if (dynamic_cast<const CLyrics3Tag*>(tag))
    return "Lyrics3";
  if (dynamic_cast<const CMusicMatchTag*>(tag))
    return "MM";
  return "?";
}

// One tag reduced to what the layouts compare; the defaulted == compares all three fields.
struct Found {
  std::string kind;
  std::uint64_t offset;
  std::uint64_t length;
  bool operator==(const Found&) const = default;
};

// Lets gtest print a Found in failure messages as kind@offset+length, e.g. ID3v1@1300+128.
void PrintTo(const Found& f, std::ostream* os) {
  *os << f.kind << "@" << f.offset << "+" << f.length;
}

// GetNextTag returns the tag at `index`, advances `index` and returns null once past the last tag.
std::vector<Found> List(const CTags& tags) {
  std::vector<Found> list;
  std::size_t index = 0;
  while (CTag* tag = tags.GetNextTag(index))
    list.push_back({KindOf(tag), tag->GetOffset(), tag->GetLength()});
  // After the walk the index must equal Count, so every tag was handed out exactly once.
  EXPECT_EQ(index, tags.Count());
  return list;
}

// An INoticePort that keeps each notice as "caption|text", so tests can compare the exact reports
// and their number.
class RecordingNotice : public INoticePort {
 public:
  void Notice(const std::string& caption, const std::string& text) override {
    notices.push_back(caption + "|" + text);
  }
  std::vector<std::string> notices;
};

// One stream: its bytes, the expected audio range from begin to end between leading and trailing
// tags, and the tags in the order CTags lists them.
struct LayoutCase {
  const char* name;
  Bytes bytes;
  std::uint64_t begin;
  std::uint64_t end;
  std::vector<Found> tags;
};

// ---- Well-formed layouts ------------------------------------------------------------------

std::vector<LayoutCase> WellFormedLayouts() {
  // Every layout uses 1000 bytes of audio, so a = 1000 in the offsets below.
  const Bytes audio = Audio(1000);
  const Bytes v2 = ID3v2(290, false, 3);                    // 300 bytes
  const Bytes v2Footer = ID3v2(180, true);                  // 200 bytes
  const Bytes apeV2 = APE(2000, true);                      // 114 bytes
  const Bytes apeV1 = APE(1000, false);                     // 82 bytes
  const Bytes apeV2NoHeader = APE(2000, false);             // 82 bytes
  const Bytes lyrics2 = Lyrics3v2(100);                     // 115 bytes
  const Bytes lyrics1 = Lyrics3v1(40);                      // 60 bytes
  // 7868 + 40 + 324 = 8232 bytes, with no header.
  const Bytes mmOld = MusicMatch("3.00", 7868, 40, false);  // 7868 + 40 + 324
  // With its header this tag takes 8600 bytes, so an ID3v1 tag after it starts at a + 8600.
  const Bytes mmNew = MusicMatch("3.05", 8004, 16, true);   // 8004 + 16 + 324 + 256
  const std::uint64_t a = audio.size();
  // Trailing tags are listed from the end backwards, then leading tags from the start forwards.
  // EveryKind lists ID3v1 at 1300 + 114 + 115 = 1529, Lyrics3 at 1414, APE at 1300 and then ID3v2
  // at 0. A file made only of tags leaves begin equal to end.
  return {
      {"AudioOnly", audio, 0, a, {}},
      {"ID3v2AndID3v1",
       v2 + audio + ID3v1(true),
       300,
       1300,
       {{"ID3v1", 1300, 128}, {"ID3v2", 0, 300}}},
      {"ID3v2WithFooterInFront", v2Footer + audio, 200, 1200, {{"ID3v2", 0, 200}}},
      {"ID3v2WithFooterAtEnd", audio + v2Footer, 0, a, {{"ID3v2", a, 200}}},
      {"ID3v1ThenAppendedID3v2",
       audio + ID3v1(false) + v2Footer,
       0,
       a,
       {{"ID3v2", a + 128, 200}, {"ID3v1", a, 128}}},
      {"TwoLeadingID3v2",
       v2 + v2Footer + audio,
       500,
       1500,
       {{"ID3v2", 0, 300}, {"ID3v2", 300, 200}}},
      {"APEv2WithHeaderThenID3v1",
       audio + apeV2 + ID3v1(true),
       0,
       a,
       {{"ID3v1", a + 114, 128}, {"APE", a, 114}}},
      {"APEv1FooterOnly", audio + apeV1, 0, a, {{"APE", a, 82}}},
      {"APEv2FooterOnly", audio + apeV2NoHeader, 0, a, {{"APE", a, 82}}},
      {"APEv2InFront", apeV2 + audio, 114, 114 + a, {{"APE", 0, 114}}},
      {"ID3v2ThenAPEInFront",
       v2 + apeV2 + audio,
       414,
       414 + a,
       {{"ID3v2", 0, 300}, {"APE", 300, 114}}},
      {"Lyrics3v2", audio + lyrics2, 0, a, {{"Lyrics3", a, 115}}},
      {"Lyrics3v1",
       audio + lyrics1 + ID3v1(false),
       0,
       a,
       {{"ID3v1", a + 60, 128}, {"Lyrics3", a, 60}}},
      {"Lyrics3v1LongestLyrics", audio + Lyrics3v1(5100), 0, a, {{"Lyrics3", a, 5120}}},
      {"Lyrics3v1AtFileStart", Lyrics3v1(10), 0, 0, {{"Lyrics3", 0, 30}}},
      {"MusicMatchOldNoHeader", audio + mmOld, 0, a, {{"MM", a, 7868 + 40 + 324}}},
      {"MusicMatchNewWithHeaderThenID3v1",
       audio + mmNew + ID3v1(true),
       0,
       a,
       {{"ID3v1", a + 8600, 128}, {"MM", a, 8004 + 16 + 324 + 256}}},
      {"MusicMatchSize7936",
       audio + MusicMatch("3.10", 7936, 0, false),
       0,
       a,
       {{"MM", a, 7936 + 324}}},
      {"MusicMatchSize8132",
       audio + MusicMatch("4.00", 8132, 8, false),
       0,
       a,
       {{"MM", a, 8132 + 8 + 324}}},
      {"EveryKind",
       v2 + audio + apeV2 + lyrics2 + ID3v1(true),
       300,
       1300,
       {{"ID3v1", 1529, 128}, {"Lyrics3", 1414, 115}, {"APE", 1300, 114}, {"ID3v2", 0, 300}}},
      {"OnlyID3v1", ID3v1(false), 0, 0, {{"ID3v1", 0, 128}}},
      {"OnlyID3v2", v2, 300, 300, {{"ID3v2", 0, 300}}},
  };
}

// Prints only the case name, so a failure names the layout without dumping its bytes.
void PrintTo(const LayoutCase& c, std::ostream* os) {
  *os << c.name;
}

class TagLayoutTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(TagLayoutTest, FindsEveryTagAndTheAudioRange) {
  const LayoutCase& c = GetParam();
  // Each case gets its own stream and port; the expectations are read back from the finished
  // CTags.
  CMPAMemoryStream stream(c.bytes);
  RecordingNotice notice;
  CTags tags(&stream, &notice);
  EXPECT_EQ(tags.GetBegin(), c.begin);
  EXPECT_EQ(tags.GetEnd(), c.end);
  EXPECT_EQ(List(tags), c.tags);
  // Well-formed tags must not produce any notice.
  EXPECT_TRUE(notice.notices.empty());
}

// Each case name becomes a test name, so names must be letters, digits and underscores only.
INSTANTIATE_TEST_SUITE_P(Crafted, TagLayoutTest, ::testing::ValuesIn(WellFormedLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Damaged sizes and offsets: no tag, never a read outside the data ------------------

std::vector<LayoutCase> DamagedLayouts() {
  const Bytes audio = Audio(1000);
  const std::uint64_t a = audio.size();
  // 8232 bytes; its version information offset holds 1040 (1000 + 40).
  Bytes mmValid = MusicMatch("3.00", 7868, 40, false);
  // version information offset (at end - 56) below the image extension offset
  std::size_t vi = mmValid.size() - 56;
  Bytes mmReversedOffsets = mmValid;
  // Zeroing the two low bytes of 1040 (0x10, 0x04) leaves 0, below the image extension offset of
  // 1000.
  mmReversedOffsets[vi] = 0;
  mmReversedOffsets[vi + 1] = 0;
  Bytes mmHuge = MusicMatch("3.00", 7868, 40, false);
  // 0x7F in the top byte makes the offset 0x7F000410, about 2^31 above the image extension.
  mmHuge[vi + 3] = 0x7F;                       // images spanning 2 GB
  // 10 + 1514 = 1524 bytes, of which only the first 925 are kept.
  const Bytes oversized = ID3v2(1514, false);  // declares more than the 925 bytes kept
  // A 10-byte footer with its flag set that declares zero bytes of frames.
  Bytes bare3DI = Text("3DI") + Bytes{4, 0, 0x10} + Synchsafe(0);
  // Damaged data must still give the right audio range and no notice, with the rejected bytes
  // counted as audio. In Bare3DIFooter the audio ends at a + 10, after the footer. In
  // 3DIWithoutFooterFlag neither the flagless footer nor the 30-byte ID3v2 tag before it is taken.
  // In ID3v2HugeSize the four 0x7F bytes declare 2^28 - 1 bytes.
  return {
      {"Empty", {}, 0, 0, {}},
      {"ThreeBytes", Text("TAG"), 0, 3, {}},
      {"ShorterThanID3v1", Text("TAG") + Bytes(100, 0), 0, 103, {}},
      {"ID3v2LargerThanFile", Bytes(oversized.begin(), oversized.begin() + 925), 0, 925, {}},
      {"ID3v2HugeSize",
       Text("ID3") + Bytes{4, 0, 0x10, 0x7F, 0x7F, 0x7F, 0x7F} + audio,
       0,
       a + 10,
       {}},
      {"Bare3DIFooter", audio + bare3DI + ID3v1(true), 0, a + 10, {{"ID3v1", a + 10, 128}}},
      {"3DIFooterLargerThanFile",
       audio + Text("3DI") + Bytes{4, 0, 0x10} + Synchsafe(5000),
       0,
       a + 10,
       {}},
      {"3DIWithoutFooterFlag",
       audio + ID3v2(20, false) + Text("3DI") + Bytes{4, 0, 0} + Synchsafe(20),
       0,
       a + 40,
       {}},
      {"APESizeZero", audio + APEBlock(2000, 0, 0), 0, a + 32, {}},
      {"APESizeBelowFooter", audio + APEBlock(2000, 31, 0), 0, a + 32, {}},
      {"APESizeHuge", audio + APEBlock(2000, 0xFFFFFFFFu, 0x80000000u), 0, a + 32, {}},
      {"APEInFrontLargerThanFile", APEBlock(2000, 5000, 0x80000000u) + audio, 0, a + 32, {}},
      {"Lyrics3v2NotDigits", audio + Text("00x100LYRICS200"), 0, a + 15, {}},
      {"Lyrics3v2LargerThanFile", audio + Text("999999LYRICS200"), 0, a + 15, {}},
      {"Lyrics3v2MarkerOnly", Text("LYRICS200"), 0, 9, {}},
      {"MusicMatchReversedOffsets", audio + mmReversedOffsets, 0, a + mmValid.size(), {}},
      {"MusicMatchHugeImages", audio + mmHuge, 0, a + mmHuge.size(), {}},
      {"MusicMatchFooterOnly", Bytes(mmValid.end() - 68, mmValid.end()), 0, 68, {}},
  };
}

class DamagedTagTest : public ::testing::TestWithParam<LayoutCase> {};

TEST_P(DamagedTagTest, IsNotTakenForATag) {
  const LayoutCase& c = GetParam();
  CMPAMemoryStream stream(c.bytes);
  RecordingNotice notice;
  CTags tags(&stream, &notice);
  EXPECT_EQ(tags.GetBegin(), c.begin);
  EXPECT_EQ(tags.GetEnd(), c.end);
  EXPECT_EQ(List(tags), c.tags);
  // A rejected tag is not reported either: damage alone produces no notice.
  EXPECT_TRUE(notice.notices.empty());
}

INSTANTIATE_TEST_SUITE_P(Crafted, DamagedTagTest, ::testing::ValuesIn(DamagedLayouts()),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Versions, flags and single locators ----------------------------------------------------

TEST(TagVersionTest, EachKindReportsItsVersionAndPlace) {
  const Bytes audio = Audio(500);
  // The expected version is a float: 2.41 for ID3v2.4.1 and 3.05 for the MusicMatch text "3.05".
  // `appended` says whether the tag follows the audio, and `name` is the name the tag reports.
  struct Case {
    Bytes bytes;
    float version;
    bool appended;
    const char* name;
  } cases[] = {
      {audio + ID3v1(true), 1.1f, true, "ID3"},
      {audio + ID3v1(false), 1.0f, true, "ID3"},
      {ID3v2(10, false, 3) + audio, 2.3f, false, "ID3"},
      {audio + ID3v2(10, true, 4, 1), 2.41f, true, "ID3"},
      {audio + APE(1000, false), 1.0f, true, "APE"},
      {APE(2000, true) + audio, 2.0f, false, "APE"},
      {audio + Lyrics3v2(20), 2.0f, true, "Lyrics3"},
      {audio + Lyrics3v1(20), 1.0f, true, "Lyrics3"},
      {audio + MusicMatch("3.00", 7868, 0, false), 3.0f, true, "MM"},
      {audio + MusicMatch("3.05", 7936, 0, false), 3.05f, true, "MM"},
  };
  for (const Case& c : cases) {
    CMPAMemoryStream stream(c.bytes);
    // No notice port this time, which the constructor allows.
    CTags tags(&stream);
    std::size_t index = 0;
    CTag* tag = tags.GetNextTag(index);
    ASSERT_NE(tag, nullptr) << c.name;
    EXPECT_FLOAT_EQ(tag->GetVersion(), c.version) << c.name;
    EXPECT_EQ(tag->IsAppended(), c.appended) << c.name;
    EXPECT_EQ(tag->GetName(), c.name);
    EXPECT_EQ(tag->GetStream(), &stream);
    // Past the end, GetNextTag keeps returning null on repeated calls.
    EXPECT_EQ(tags.GetNextTag(index), nullptr);
    EXPECT_EQ(tags.GetNextTag(index), nullptr);
  }
}

// Find takes the stream, whether to look at the end (true) or the start (false), and the byte
// range to search.
TEST(TagLocatorTest, TrailingOnlyKindsFindNothingInFront) {
  // These trailing kinds sit at or near the start, and only the MusicMatch tag ends the data.
  Bytes bytes = ID3v1(true) + Lyrics3v2(20) + MusicMatch("3.00", 7868, 0, false);
  CMPAMemoryStream stream(bytes);
  EXPECT_EQ(CID3V1Tag::Find(&stream, false, 0, bytes.size()), nullptr);
  EXPECT_EQ(CLyrics3Tag::Find(&stream, false, 0, bytes.size()), nullptr);
  EXPECT_EQ(CMusicMatchTag::Find(&stream, false, 0, bytes.size()), nullptr);
  // Searched from the end, the same MusicMatch tag is found, so the misses above come from the
  // direction alone.
  EXPECT_NE(CMusicMatchTag::Find(&stream, true, 0, bytes.size()), nullptr);
}

TEST(TagLocatorTest, LocatorsStayInsideTheGivenRange) {
  // An ID3v1 tag that would start before `begin` is not one; a leading ID3v2 tag longer
  // than [begin, end) neither.
  Bytes bytes = ID3v2(100, false) + ID3v1(false);
  // 110 + 128 = 238 bytes: the ID3v2 tag spans 0 to 110 and the ID3v1 tag starts at 110.
  CMPAMemoryStream stream(bytes);
  // A begin of 111 lies one byte past the ID3v1 start, while 110 is exactly on it.
  EXPECT_EQ(CID3V1Tag::Find(&stream, true, 111, bytes.size()), nullptr);
  EXPECT_NE(CID3V1Tag::Find(&stream, true, 110, bytes.size()), nullptr);
  // An end of 109 cuts the 110-byte ID3v2 tag; an end of 110 just holds it.
  EXPECT_EQ(CID3V2Tag::Find(&stream, false, 0, 109), nullptr);
  EXPECT_NE(CID3V2Tag::Find(&stream, false, 0, 110), nullptr);
  // end before begin: nothing, no wrap-around
  EXPECT_EQ(CAPETag::Find(&stream, true, 200, 100), nullptr);
  EXPECT_EQ(CLyrics3Tag::Find(&stream, true, 200, 100), nullptr);
}

// ---- Errors -----------------------------------------------------------------------------------

TEST(TagErrorTest, Lyrics3v1WithoutStartIsReportedAndSkipped) {
  // The start marker lies further back than 5100 bytes of lyrics allow.
  Bytes lyrics = Lyrics3v1(5101);
  // 300 bytes of audio, then 5121 bytes of Lyrics3v1 (5101 + 20), then ID3v1.
  Bytes bytes = Audio(300) + lyrics + ID3v1(true);
  CMPAMemoryStream stream(bytes);
  RecordingNotice notice;
  CTags tags(&stream, &notice);
  // The lyrics bytes are not a tag: only the ID3v1 tag is listed, and the audio runs up to its
  // start.
  EXPECT_EQ(List(tags), (std::vector<Found>{{"ID3v1", bytes.size() - 128, 128}}));
  EXPECT_EQ(tags.GetEnd(), bytes.size() - 128);
  // A single notice with caption Error and the exception's description; the constructor still
  // finishes.
  EXPECT_EQ(notice.notices, std::vector<std::string>{"Error|Corrupt Lyrics3 Tag"});

  // Without a port the collection still completes.
  CTags quiet(&stream);
  // Without a port the error is dropped silently and the ID3v1 tag is still found.
  EXPECT_EQ(quiet.Count(), 1u);
}

TEST(TagErrorTest, Lyrics3v1LocatorThrowsItsError) {
  // An end marker with no start marker anywhere before it.
  Bytes bytes = Audio(20) + Text("LYRICSEND");
  CMPAMemoryStream stream(bytes);
  try {
    // Called directly, the locator throws rather than reporting; CTags is what turns such an
    // exception into a notice.
    CLyrics3Tag::Find(&stream, true, 0, bytes.size());
    FAIL() << "no exception";
  } catch (const CMPAException& e) {
    EXPECT_EQ(e.GetErrorID(), CMPAException::CorruptLyricsTag);
    EXPECT_EQ(e.GetErrorDescription(), "Corrupt Lyrics3 Tag");
  }
}

// A stream whose reads fail like a broken disk.
class FailingStream : public CMPAStream {
 public:
  // This file name reappears in the read error's text.
  FailingStream() : CMPAStream("broken.mp3") {}
  // A fixed 4096 bytes, so the expected audio range is 0 to 4096.
  std::uint64_t GetSize() const override { return 4096; }
  // Every read throws, whatever offset or length is asked for.
  const std::uint8_t* ReadBytes(std::uint32_t, std::uint64_t&, bool, bool) override {
    throw CMPAException(CMPAException::ErrReadFile, GetFilename(), "ReadFile");
  }
};

TEST(TagErrorTest, ReadErrorsAreReportedForEachLocator) {
  FailingStream stream;
  RecordingNotice notice;
  CTags tags(&stream, &notice);
  // Each locator's failure is caught on its own: no tags are kept, and the whole stream stays
  // audio.
  EXPECT_EQ(tags.Count(), 0u);
  EXPECT_EQ(tags.GetBegin(), 0u);
  EXPECT_EQ(tags.GetEnd(), 4096u);
  // five trailing locators, two leading ones
  ASSERT_EQ(notice.notices.size(), 7u);
  // The text joins the failing call, the quoted file name and the error's description.
  EXPECT_EQ(notice.notices[0], "Error|ReadFile: 'broken.mp3'\nCan't read from file.");
}

TEST(TagErrorTest, MusicMatchWithoutVersionBlockStopsWithTheFileName) {
  Bytes tag = MusicMatch("3.10", 8000, 0, false);  // no known metadata size matches
  Bytes bytes = Audio(100) + tag;
  // The name given here must show up in the error text.
  CMPAMemoryStream stream(bytes, "song.mp3");
  try {
    // This error is not turned into a notice; it leaves the constructor.
    CTags tags(&stream);
    FAIL() << "no exception";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("song.mp3"), std::string::npos) << e.what();
  }
}

// ---- Real files -------------------------------------------------------------------------------

struct CorpusCase {
  const char* path;
  std::uint64_t begin;
  std::uint64_t end;
  std::vector<Found> tags;
};

void PrintTo(const CorpusCase& c, std::ostream* os) {
  *os << c.path;
}

class CorpusTagTest : public ::testing::TestWithParam<CorpusCase> {};

TEST_P(CorpusTagTest, MatchesTheKnownLayout) {
  const CorpusCase& c = GetParam();
  std::filesystem::path path = test::CorpusDir() / c.path;
  // In memory, and through the file window that serves backward reads differently.
  CMPAMemoryStream memory(test::ReadFileBytes(path), c.path);
  CMPAFileStream file(path.string());
  // The same expectations hold for both streams, so their results must agree exactly.
  for (CMPAStream* stream : {static_cast<CMPAStream*>(&memory), static_cast<CMPAStream*>(&file)}) {
    // Marks which of the two streams a failure came from.
    SCOPED_TRACE(stream == &file ? "file stream" : "memory stream");
    RecordingNotice notice;
    CTags tags(stream, &notice);
    EXPECT_EQ(tags.GetBegin(), c.begin);
    EXPECT_EQ(tags.GetEnd(), c.end);
    EXPECT_EQ(List(tags), c.tags);
    EXPECT_TRUE(notice.notices.empty());
  }
}

// Offsets come from the signatures' positions in each file and the sizes in their headers.
INSTANTIATE_TEST_SUITE_P(
    Corpus, CorpusTagTest,
    ::testing::Values(
        CorpusCase{"taglib/ape.mp3", 0, 8208, {{"APE", 8208, 83}}},
        CorpusCase{"taglib/ape-id3v2.mp3", 1050, 9258, {{"APE", 9258, 83}, {"ID3v2", 0, 1050}}},
        CorpusCase{
            "taglib/duplicate_id3v2.mp3", 8049, 10138, {{"ID3v2", 0, 3943}, {"ID3v2", 3943, 4106}}},
        CorpusCase{"taglib/excessive_alloc.mp3", 0, 925, {}},
        CorpusCase{
            "taglib/rare_frames.mp3", 1007, 8192, {{"ID3v1", 8192, 128}, {"ID3v2", 0, 1007}}},
        CorpusCase{"mutagen/apev2-lyricsv2.mp3",
                   1280,
                   49511,
                   {{"ID3v1", 49770, 128},
                    {"Lyrics3", 49685, 85},
                    {"APE", 49511, 174},
                    {"ID3v2", 0, 1280}}},
        CorpusCase{"mutagen/audacious-trailing-id32-apev2.mp3",
                   0,
                   2556,
                   {{"ID3v2", 2769, 137}, {"APE", 2556, 213}}},
        CorpusCase{"mutagen/audacious-trailing-id32-id31.mp3",
                   0,
                   14942,
                   {{"ID3v2", 15070, 202}, {"ID3v1", 14942, 128}}},
        CorpusCase{
            "mutagen/silence-44-s.mp3", 1314, 16256, {{"ID3v1", 16256, 128}, {"ID3v2", 0, 1314}}},
        CorpusCase{"mutagen/emptyfile.mp3", 0, 0, {}},
        CorpusCase{"music-metadata/mp3/issue-362.apev1.mp3",
                   1127,
                   4887,
                   {{"ID3v1", 5372, 128}, {"APE", 4887, 485}, {"ID3v2", 0, 1127}}},
        CorpusCase{"puremagic/test_mp3_vbr_xing_128k_apev1.mp3", 0, 52034, {{"APE", 52034, 248}}},
        CorpusCase{"puremagic/test_mp3_vbr_xing_128k_apev1_id3v1.mp3",
                   0,
                   52034,
                   {{"ID3v1", 52282, 128}, {"APE", 52034, 248}}},
        CorpusCase{"puremagic/test_mp3_vbr_xing_128k_lyrics3v2_id3v1.mp3",
                   0,
                   52034,
                   {{"ID3v1", 55333, 128}, {"Lyrics3", 52034, 3299}}},
        CorpusCase{
            "puremagic/test_mp3_vbr_xing_128k_3di_id3v1.mp3", 0, 52044, {{"ID3v1", 52044, 128}}},
        CorpusCase{"puremagic/test_mp3_vbr_xing_128k_apev2_tagplus_id3v1.mp3",
                   0,
                   52396,
                   {{"ID3v1", 52396, 128}}},
        CorpusCase{"mp3agic/obsolete.mp3",
                   247202,
                   249180,
                   {{"Lyrics3", 249180, 78}, {"ID3v2", 0, 247202}}},
        CorpusCase{"mp3agic/notanmp3.mp3", 0, 8736, {}},
        CorpusCase{"lofty-rs/minimal/full_test.mp3",
                   31,
                   11527,
                   {{"ID3v1", 11616, 128}, {"APE", 11527, 89}, {"ID3v2", 0, 31}}},
        CorpusCase{"minimp3/l3-nonstandard-id3v2-only.bit", 1856, 1856, {{"ID3v2", 0, 1856}}},
        CorpusCase{"tinytag/incomplete.mp3", 0, 3, {}}),
    [](const auto& info) {
      // Test names may hold only letters, digits and underscores, so every other character of the
      // path becomes '_'; e.g. taglib/ape.mp3 becomes taglib_ape_mp3.
      std::string name = info.param.path;
      for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
          ch = '_';
      return name;
    });

}  // namespace
}  // namespace sundrel
