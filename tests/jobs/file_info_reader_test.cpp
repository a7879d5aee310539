// Reading files for the list: stream properties from generated fixtures, tag texts from the
// corpus and from files whose tags are built byte by byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/list_columns.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpg123_oracle.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

using test::Fixture;

std::filesystem::path Corpus(const std::string& name) {
  return test::CorpusDir() / name;
}

struct PropertiesCase {
  Fixture fixture;
  int version, layer, mode, rate, channels, samplesPerFrame;
  const char* type;
};

TEST(FileInfoReader, StreamPropertiesOfEveryFixture) {
  const PropertiesCase cases[] = {
      {Fixture::kMpeg1L3Cbr128Stereo, 1, 3, 1, 44100, 2, 1152, "MPEG-1  Layer III  CBR"},
      {Fixture::kMpeg1L3VbrStereo, 1, 3, 2, 44100, 2, 1152, "MPEG-1  Layer III  VBR"},
      {Fixture::kMpeg2L3Cbr64Mono, 2, 3, 1, 22050, 1, 576, "MPEG-2  Layer III  CBR"},
      {Fixture::kMpeg2L3VbrStereo, 2, 3, 2, 24000, 2, 576, "MPEG-2  Layer III  VBR"},
      {Fixture::kMpeg25L3Cbr32Mono, 3, 3, 1, 11025, 1, 576, "MPEG-2.5  Layer III  CBR"},
      {Fixture::kMpeg1L3Cbr128NoTag, 1, 3, 1, 44100, 2, 1152, "MPEG-1  Layer III  CBR"},
      {Fixture::kMpeg1L3CrcStereo, 1, 3, 1, 44100, 2, 1152, "MPEG-1  Layer III  CBR"},
      {Fixture::kMpeg1L2Stereo, 1, 2, 1, 44100, 2, 1152, "MPEG-1  Layer II  CBR"},
      {Fixture::kMpeg1L2Mono, 1, 2, 1, 48000, 1, 1152, "MPEG-1  Layer II  CBR"},
  };
  CFileInfoReader reader;
  ASSERT_TRUE(reader.ok()) << reader.error();
  for (const PropertiesCase& c : cases) {
    const std::filesystem::path file = test::GetFixture(c.fixture);
    SCOPED_TRACE(file.filename().string());
    const std::optional<std::int64_t> frames = test::Mpg123FrameCount(file);
    ASSERT_TRUE(frames.has_value());
    for (bool accurate : {false, true}) {
      const CListEntry entry = reader.Read(file, accurate);
      EXPECT_FALSE(entry.unreadable);
      EXPECT_EQ(entry.entryKind, kEntryKindFile);
      EXPECT_EQ(entry.mpegVersion, c.version);
      ASSERT_TRUE(entry.layer.has_value());
      EXPECT_EQ(MpegLayerNumber(*entry.layer), c.layer);
      EXPECT_EQ(entry.bitrateMode, c.mode);
      EXPECT_EQ(entry.sampleRate, c.rate);
      EXPECT_EQ(entry.channels, c.channels);
      EXPECT_EQ(entry.samplesPerFrame, c.samplesPerFrame);
      EXPECT_EQ(TypeText(entry), c.type);
      EXPECT_EQ(entry.name, file.filename().string());
      EXPECT_EQ(entry.path, file.parent_path().string() + "/");
      EXPECT_DOUBLE_EQ(entry.sizeMB, std::filesystem::file_size(file) / 1048576.0);
      const std::uint64_t exact =
          static_cast<std::uint64_t>(*frames) * c.samplesPerFrame * c.channels;
      if (accurate) {
        EXPECT_EQ(entry.totalSamples, exact);
      } else {  // estimated from the VBR header or the file size
        EXPECT_NEAR(static_cast<double>(entry.totalSamples), static_cast<double>(exact),
                    exact * 0.01);
      }
      EXPECT_DOUBLE_EQ(entry.duration,
                       static_cast<double>(entry.totalSamples) / (c.rate * c.channels));
      EXPECT_NEAR(entry.duration, 6.0, 0.15);  // six-second tones
      EXPECT_EQ(ColumnText(entry, ListColumn::kDuration), "00:00:06");
      EXPECT_GT(entry.bitrate, 0);
    }
  }
}

// ---- lengths that libmpg123 only estimates ----

// An ID3v2.3 tag of `bodyBytes` bytes of padding, as a large cover would take.
std::vector<std::uint8_t> PaddingOnlyId3v2(std::uint32_t bodyBytes) {
  std::vector<std::uint8_t> tag = {'I', 'D', '3', 3, 0, 0};
  for (int shift : {21, 14, 7, 0})
    tag.push_back(static_cast<std::uint8_t>((bodyBytes >> shift) & 0x7F));
  tag.resize(tag.size() + bodyBytes, 0);
  return tag;
}

TEST(FileInfoReader, LengthCountsTheFramesTheCutterWillFind) {
  // A VBR stream without its Xing frame that starts with two quiet seconds at the lowest
  // bitrate: libmpg123 estimates from the first frame. A Fraunhofer VBRI file: libmpg123
  // reads no VBRI header. A CBR stream behind a 142 KB ID3v2 tag: the tag is no audio.
  const std::filesystem::path wav = test::MakeWav("tone_after_quiet.wav", 44100, 2,
                                                  {"synth", "6", "sine", "440", "pad", "2", "0"});
  const std::filesystem::path vbrNoXing =
      test::MakeEncoded("vbr_no_xing_quiet_start.mp3", wav, "lame", {"--quiet", "-t", "-V", "2"});
  test::TempDir dir;
  std::vector<std::uint8_t> covered = PaddingOnlyId3v2(142 * 1024);
  const std::vector<std::uint8_t> cbr =
      test::ReadFileBytes(test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag));
  covered.insert(covered.end(), cbr.begin(), cbr.end());
  const std::filesystem::path withCover = dir / "cbr_behind_cover.mp3";
  test::WriteFileBytes(withCover, covered);

  const auto exact = [](const std::filesystem::path& file) {
    return static_cast<std::int64_t>(*test::Mpg123FrameCount(file));
  };
  struct Case {
    std::filesystem::path file;
    std::int64_t frames;        // "AccLen" off
    std::int64_t tolerance;     // a CBR stream's length is reckoned from its bytes
    std::int64_t walkedFrames;  // "AccLen" on: every audio frame counted
    int mode;
  } cases[] = {
      {vbrNoXing, exact(vbrNoXing), 0, exact(vbrNoXing), 2},
      // 118 frames as its header says (TagLib and mutagen agree; the count takes in the VBRI
      // frame itself, which no cut or join copies); libmpg123 would estimate 34 from the
      // 160 kbit/s first frame.
      {Corpus("node-taglib-sharp/sample_props_vbri.mp3"), 118, 0, 117, 2},
      {withCover, exact(withCover), 1, exact(withCover), 1},
  };
  CFileInfoReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.filename().string());
    for (bool accurate : {false, true}) {
      SCOPED_TRACE(accurate);
      const CListEntry entry = reader.Read(c.file, accurate);
      ASSERT_FALSE(entry.unreadable);
      ASSERT_EQ(entry.samplesPerFrame, 1152);
      const std::int64_t frames = static_cast<std::int64_t>(entry.totalSamples / (1152 * 2));
      if (accurate)
        EXPECT_EQ(frames, c.walkedFrames);
      else
        EXPECT_NEAR(frames, c.frames, c.tolerance);
      EXPECT_EQ(entry.totalSamples % (1152 * 2), 0u);
      EXPECT_EQ(entry.bitrateMode, c.mode);
      EXPECT_DOUBLE_EQ(entry.duration, static_cast<double>(entry.totalSamples) / (44100 * 2));
    }
  }
  // The walk also gives the average bitrate, not the first frame's 32 kbit/s.
  const CListEntry vbr = reader.Read(vbrNoXing, false);
  const double kbps =
      static_cast<double>(std::filesystem::file_size(vbrNoXing)) * 8 / vbr.duration / 1000;
  EXPECT_NEAR(vbr.bitrate, kbps, 2);
  EXPECT_NEAR(vbr.duration, 8.0, 0.1);
}

struct TagCase {
  const char* file;
  const char* tagText;
  int flags;
  const char* artist;
  const char* title;
  const char* track;
  int trackNumber, trackTotal;
  const char* date;
};

TEST(FileInfoReader, TagTextsOfCorpusFiles) {
  const TagCase cases[] = {
      {"taglib/ape.mp3", "  APEv2", 4, "", "Title", "", 0, 0, ""},
      {"taglib/ape-id3v2.mp3", "ID3v2.4  APEv2", 6, "", "Title", "", 0, 0, ""},
      {"mutagen/silence-44-s.mp3", "ID3v2.3  ID3v1", 3, "piman", "Silence", "02/10", 2, 10, "2004"},
      {"puremagic/test_mp3_vbr_xing_128k_apev1.mp3", "  APEv1", 4, "Test APEv1 Artist",
       "Test APEv1 Track", "69", 69, 0, "2025"},
      {"puremagic/test_mp3_vbr_xing_128k_3di_id3v1.mp3", "  ID3v1", 1, "No Artist",
       "3DI Tag Example", "", 0, 0, "1999"},
      {"music-metadata/mp3/issue-362.apev1.mp3", "ID3v2.3  APEv2  ID3v1", 7, "Band Aid",
       "Do They Know It's Christmas?", "2", 2, 0, "2006"},
      {"lofty-rs/minimal/full_test.mp3", "ID3v2.4  APEv2  ID3v1", 7, "Foo artist", "", "", 0, 0,
       ""},
      {"music-metadata/outofbounds.mp3", "ID3v2.3  ID3v1", 3, nullptr,
       "\xEB\x84\x88\xEC\x9D\x98 \xEC\x83\x9D\xEC\x9D\xBC\xEC\x97\x94", nullptr, 0, 0, nullptr},
      {"taglib/bladeenc.mp3", "", 0, "", "", "", 0, 0, ""},
  };
  CFileInfoReader reader;
  for (const TagCase& c : cases) {
    SCOPED_TRACE(c.file);
    const CListEntry entry = reader.Read(Corpus(c.file), false);
    EXPECT_FALSE(entry.unreadable);
    EXPECT_EQ(entry.tagText, c.tagText);
    EXPECT_EQ(entry.tagFlags, c.flags);
    EXPECT_EQ(entry.title, c.title);
    if (c.artist != nullptr) {
      EXPECT_EQ(entry.artist, c.artist);
    }
    if (c.track != nullptr) {
      EXPECT_EQ(entry.track, c.track);
      EXPECT_EQ(entry.trackNumber, c.trackNumber);
      EXPECT_EQ(entry.trackTotal, c.trackTotal);
    }
    if (c.date != nullptr) {
      EXPECT_EQ(entry.date, c.date);
    }
  }
}

// Files that are no MPEG audio stay listed as "Unknown", each with the reason the user is told;
// reading them shows nothing (the loader names a load's unreadable files once).
TEST(FileInfoReader, UnreadableFilesKeepTheirReason) {
  test::TempDir dir;
  // PCM samples named .mp3: libmpg123 reads them as a Layer I stream.
  const std::filesystem::path pcm = dir / "pcm.mp3";
  std::filesystem::copy_file(
      test::MakeWav("noise_44100_2.wav", 44100, 2, {"synth", "26", "whitenoise", "vol", "0.3"}),
      pcm);
  const std::vector<std::uint8_t> frames =
      test::ReadFileBytes(test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag));
  // Frame-like bytes that are not a run of frames: each header is followed by one frame and
  // then garbage, so libmpg123 finds a stream and the stream layer none.
  std::vector<std::uint8_t> pairs;
  const std::vector<std::uint8_t> twoFrames(frames.begin(), frames.begin() + 2 * 417);
  for (int i = 0; i < 40; ++i) {
    pairs.insert(pairs.end(), twoFrames.begin(), twoFrames.end());
    pairs.insert(pairs.end(), 300, 0x20);
  }
  test::WriteFileBytes(dir / "pairs.mp3", pairs);
  test::WriteFileBytes(dir / "pcm_chunk.mp3", test::WaveFileBytes(1, frames));
  test::WriteFileBytes(dir / "text.mp3", std::vector<std::uint8_t>(300000, 'x'));
  test::WriteFileBytes(dir / "empty.mp3", {});

  struct Case {
    std::filesystem::path file;
    const char* reason;
  };
  const Case cases[] = {
      {pcm, "not MPEG audio (a WAVE file of format 0x0001)"},
      // A PCM chunk holding MPEG frames is still PCM to every player.
      {dir / "pcm_chunk.mp3", "not MPEG audio (a WAVE file of format 0x0001)"},
      {dir / "pairs.mp3", "not MPEG audio"},
      {dir / "text.mp3", "not MPEG audio"},
      {Corpus("mp3agic/notanmp3.mp3"), "not MPEG audio"},
      {dir / "empty.mp3", "empty file (0 bytes)"},
      {Corpus("mutagen/emptyfile.mp3"), "empty file (0 bytes)"},
      {dir / "missing.mp3", "no such file"},
      {dir.path(), "not a regular file"},
  };
  CFileInfoReader reader;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file.string());
    for (bool accurate : {false, true}) {
      const CListEntry entry = reader.Read(c.file, accurate);
      EXPECT_TRUE(entry.unreadable);
      EXPECT_EQ(entry.unreadableReason, c.reason);
      EXPECT_EQ(TypeText(entry), "Unknown");
      EXPECT_EQ(entry.duration, 0);
      EXPECT_EQ(entry.entryKind, kEntryKindFile);
    }
  }

  // libmpg123's own refusal keeps its text.
  const CListEntry incomplete = reader.Read(Corpus("tinytag/incomplete.mp3"), false);
  EXPECT_TRUE(incomplete.unreadable);
  EXPECT_TRUE(incomplete.unreadableReason == "not MPEG audio" ||
              incomplete.unreadableReason.rfind("Trouble with mpg123: ", 0) == 0)
      << incomplete.unreadableReason;

  test::WriteFileBytes(dir / "locked.mp3", frames);
  const test::CUnreadableFile locked(dir / "locked.mp3");
  if (!locked.effective()) {
    GTEST_SKIP() << "read permission cannot be taken away here (running as root?)";
  }
  const CListEntry entry = reader.Read(dir / "locked.mp3", false);
  EXPECT_TRUE(entry.unreadable);
  EXPECT_EQ(entry.unreadableReason, "cannot be read (Permission denied)");
}

// An MPEG stream in a WAVE container (format tags 0x0050, 0x0055) is read from its "data"
// chunk; the stamp records the file as it was read.
TEST(FileInfoReader, MpegInAWaveFileAndTheStamp) {
  test::TempDir dir;
  const std::filesystem::path plain = test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag);
  const std::vector<std::uint8_t> frames = test::ReadFileBytes(plain);
  CFileInfoReader reader;
  const CListEntry reference = reader.Read(plain, true);
  ASSERT_FALSE(reference.unreadable);
  for (std::uint16_t tag : {0x0050, 0x0055}) {
    SCOPED_TRACE(tag);
    const std::filesystem::path file = dir / ("wrapped" + std::to_string(tag) + ".mp3");
    test::WriteFileBytes(file, test::WaveFileBytes(tag, frames));
    const CListEntry entry = reader.Read(file, true);
    ASSERT_FALSE(entry.unreadable) << entry.unreadableReason;
    EXPECT_EQ(entry.totalSamples, reference.totalSamples);
    EXPECT_EQ(entry.sampleRate, 44100);
    EXPECT_EQ(entry.layer, MpegLayer::kIII);
    EXPECT_TRUE(entry.stamp.recorded);
    EXPECT_EQ(entry.stamp, ReadSourceStamp(file.string()));
    EXPECT_EQ(entry.stamp.size, std::filesystem::file_size(file));
  }
}

// ---- tags built byte by byte ----

void AppendLE32(std::vector<std::uint8_t>& bytes, std::uint32_t value) {
  for (int i = 0; i < 4; ++i)
    bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

// An APEv2 tag with a footer only.
std::vector<std::uint8_t> ApeTag(const std::vector<std::pair<std::string, std::string>>& items) {
  std::vector<std::uint8_t> body;
  for (const auto& [key, value] : items) {
    AppendLE32(body, static_cast<std::uint32_t>(value.size()));
    AppendLE32(body, 0);  // UTF-8 text
    body.insert(body.end(), key.begin(), key.end());
    body.push_back(0);
    body.insert(body.end(), value.begin(), value.end());
  }
  std::vector<std::uint8_t> tag = body;
  const std::string magic = "APETAGEX";
  tag.insert(tag.end(), magic.begin(), magic.end());
  AppendLE32(tag, 2000);
  AppendLE32(tag, static_cast<std::uint32_t>(body.size() + 32));
  AppendLE32(tag, static_cast<std::uint32_t>(items.size()));
  AppendLE32(tag, 0);
  tag.insert(tag.end(), 8, 0);
  return tag;
}

// An ID3v1.1 tag; texts are raw bytes.
std::vector<std::uint8_t> Id3v1Tag(const std::string& title, const std::string& artist,
                                   const std::string& album, const std::string& year,
                                   std::uint8_t track) {
  std::vector<std::uint8_t> tag = {'T', 'A', 'G'};
  auto field = [&](const std::string& text, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i)
      tag.push_back(i < text.size() ? static_cast<std::uint8_t>(text[i]) : 0);
  };
  field(title, 30);
  field(artist, 30);
  field(album, 30);
  field(year, 4);
  field("", 28);  // comment
  tag.push_back(0);
  tag.push_back(track);
  tag.push_back(255);  // no genre
  return tag;
}

TEST(FileInfoReader, EachColumnTakesTheFirstTagThatHasIt) {
  // ID3v2 (by lame) holds a title only; the APE tag the artist, album artist, track and date;
  // ID3v1 all of these again plus the album, which only it has.
  const std::filesystem::path wav =
      test::MakeWav("tone_44100_2_short.wav", 44100, 2, {"synth", "1", "sine", "440"});
  const std::filesystem::path encoded =
      test::MakeEncoded("tagged_v2_title.mp3", wav, "lame",
                        {"--quiet", "-b", "128", "--id3v2-only", "--tt", "V2 Title"});
  test::TempDir dir;
  std::vector<std::uint8_t> bytes = test::ReadFileBytes(encoded);
  const std::vector<std::uint8_t> ape = ApeTag({{"Artist", "APE Artist"},
                                                {"ALBUMARTIST", "APE Album Artist"},
                                                {"TRACKNUMBER", "5/9"},
                                                {"YEAR", "1990"}});
  const std::vector<std::uint8_t> id3v1 =
      Id3v1Tag("V1 Title", "V1 Artist", "Caf\xE9 Album", "1980", 7);
  bytes.insert(bytes.end(), ape.begin(), ape.end());
  bytes.insert(bytes.end(), id3v1.begin(), id3v1.end());
  const std::filesystem::path file = dir / "layered.mp3";
  test::WriteFileBytes(file, bytes);

  CFileInfoReader reader;
  const CListEntry entry = reader.Read(file, false);
  EXPECT_EQ(entry.tagText, "ID3v2.3  APEv2  ID3v1");
  EXPECT_EQ(entry.tagFlags, kTagFlagID3v1 | kTagFlagID3v2 | kTagFlagAPE);
  EXPECT_EQ(entry.title, "V2 Title");
  EXPECT_EQ(entry.artist, "APE Artist");
  EXPECT_EQ(entry.albumArtist, "APE Album Artist");
  EXPECT_EQ(entry.album, "Caf\xC3\xA9 Album");  // 8-bit ID3v1 text read as Latin-1
  EXPECT_EQ(entry.track, "5/9");
  EXPECT_EQ(entry.trackNumber, 5);
  EXPECT_EQ(entry.trackTotal, 9);
  EXPECT_EQ(entry.date, "1990");
  EXPECT_FALSE(entry.unreadable);

  // ID3v1 alone: the track number as "%d", no total.
  std::vector<std::uint8_t> plain =
      test::ReadFileBytes(test::GetFixture(Fixture::kMpeg1L3Cbr128NoTag));
  const std::vector<std::uint8_t> v1Only = Id3v1Tag("T", "A", "", "0", 7);
  plain.insert(plain.end(), v1Only.begin(), v1Only.end());
  test::WriteFileBytes(dir / "v1.mp3", plain);
  const CListEntry v1 = reader.Read(dir / "v1.mp3", false);
  EXPECT_EQ(v1.tagText, "  ID3v1");
  EXPECT_EQ(v1.track, "7");
  EXPECT_EQ(v1.trackNumber, 7);
  EXPECT_EQ(v1.trackTotal, 0);
  EXPECT_EQ(v1.date, "");  // year 0 is no year
}

TEST(ListBitrate, LayerOneFactor) {
  EXPECT_EQ(ListBitrate(224, "MP1"), 229);
  EXPECT_EQ(ListBitrate(384, "MP1"), 393);
  EXPECT_EQ(ListBitrate(0, "MP1"), 0);
  EXPECT_EQ(ListBitrate(224, "MP2"), 224);
  EXPECT_EQ(ListBitrate(131, "MP3"), 131);
}

}  // namespace
}  // namespace sundrel
