// The frame walk against libmpg123: on every generated fixture and every MPEG file of the
// corpus, walking First then Next to the end finds the frames the decoder decodes.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/mpa/xing_header.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"
#include "tests/support/mpg123_oracle.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Audio frames found by the walk. A Xing/Info frame is not audio, and libmpg123 does not
// count it either; a VBRI frame is decoded by libmpg123 (as silence) and stays counted.
std::int64_t WalkAudioFrames(const CMPASource& source) {
  std::int64_t count = 0;
  std::optional<CMPAFrameRef> first = source.LocateFrame(FrameSearch::First);
  for (auto f = first; f; f = source.LocateFrame(FrameSearch::Next, &*f))
    ++count;
  const CVBRHeader* vbr = source.GetVBRHeader();
  if (first && dynamic_cast<const CXINGHeader*>(vbr) && vbr->headerOffset >= first->offset &&
      vbr->headerOffset < first->EndOffset())
    --count;
  return count;
}

// Corpus files on which the walk does not simply agree with libmpg123, and why.
struct Deviation {
  enum Kind { kOneFewer, kExactly, kRefused } kind;
  std::int64_t value;  // kExactly: the frame count; kRefused: the error code
  const char* why;
};

const std::map<std::string, Deviation>& Deviations() {
  static const std::map<std::string, Deviation> deviations = {
      {"taglib/ape.mp3",
       {Deviation::kOneFewer, 0,
        "the last frame is cut short by the APE tag; libmpg123 decodes "
        "it with tag bytes, a cut must not copy it"}},
      {"taglib/ape-id3v2.mp3", {Deviation::kOneFewer, 0, "as taglib/ape.mp3"}},
      {"mp3agic/incompletempegframe.mp3",
       {Deviation::kOneFewer, 0, "the last frame is one byte short, the ID3v1 tag follows"}},
      {"taglib/garbage.mp3",
       {Deviation::kOneFewer, 0,
        "libmpg123 resyncs into the trailing garbage and counts a "
        "broken frame there"}},
      // libmpg123 gives no count for a file of a single frame.
      {"mutagen/too-short.mp3", {Deviation::kExactly, 1, "one complete frame after ID3v2"}},
      {"music-metadata/mp3/issue-453.mp3", {Deviation::kExactly, 1, "one frame, junk before"}},
      {"lofty-rs/junk.mp3", {Deviation::kExactly, 1, "one 1044-byte frame after junk"}},
      {"minimp3/ILL2_wrongcrc.bit", {Deviation::kExactly, 1, "one Layer II frame"}},
      {"fq/mp3-frame-mono-crc", {Deviation::kExactly, 1, "one CRC-protected frame"}},
      {"minimp3/l3-nonstandard-vbrtag-noframes.bit",
       {Deviation::kExactly, 0, "its only frame is an Info frame"}},
      // No audio this program can copy.
      {"mutagen/emptyfile.mp3", {Deviation::kRefused, CMPAException::EndOfFile, "empty"}},
      {"tinytag/incomplete.mp3", {Deviation::kRefused, CMPAException::EndOfFile, "3 bytes"}},
      {"mp3agic/notanmp3.mp3", {Deviation::kRefused, CMPAException::EndOfFile, "text"}},
      {"taglib/excessive_alloc.mp3", {Deviation::kRefused, CMPAException::EndOfFile, "tag only"}},
      {"minimp3/l3-nonstandard-id3v2-only.bit",
       {Deviation::kRefused, CMPAException::EndOfFile, "tag only"}},
      {"minimp3/l3-he_free.bit",
       {Deviation::kRefused, CMPAException::EndOfFile,
        "free format is not supported; the false sync words in its data are not frames"}},
      {"minimp3/l2-nonstandard-free_format.bit",
       {Deviation::kRefused, CMPAException::EndOfFile, "free format"}},
      {"minimp3/l3-nonstandard-vbrtag-oob-read.bit",
       {Deviation::kRefused, CMPAException::IncompleteVBRHeader,
        "its Info header runs past the end of the file"}},
  };
  return deviations;
}

std::vector<std::string> CorpusAudioFiles() {
  std::ifstream manifest(test::CorpusDir() / "MANIFEST.tsv");
  std::vector<std::string> files;
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.ends_with(".cue") && !path.empty())
      files.push_back(path);
  }
  return files;
}

TEST(FrameOracle, WalkOfEveryCorpusFileAgreesWithLibmpg123) {
  const std::vector<std::string> files = CorpusAudioFiles();
  ASSERT_GT(files.size(), 40u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    const fs::path path = test::CorpusDir() / name;
    const auto deviation = Deviations().find(name);
    if (deviation != Deviations().end() && deviation->second.kind == Deviation::kRefused) {
      try {
        CMPASource source(path.string());
        ADD_FAILURE() << "opened: " << deviation->second.why;
      } catch (const CMPAException& e) {
        EXPECT_EQ(e.GetErrorID(), deviation->second.value) << e.GetErrorDescription();
      }
      continue;
    }
    std::int64_t walked = -1;
    try {
      walked = WalkAudioFrames(CMPASource(path.string()));
    } catch (const CMPAException& e) {
      ADD_FAILURE() << e.GetErrorDescription();
      continue;
    }
    const std::optional<std::int64_t> decoded = test::Mpg123FrameCount(path);
    if (deviation == Deviations().end()) {
      ASSERT_TRUE(decoded) << "libmpg123 found no frames";
      EXPECT_EQ(walked, *decoded);
    } else if (deviation->second.kind == Deviation::kOneFewer) {
      ASSERT_TRUE(decoded);
      EXPECT_EQ(walked, *decoded - 1) << deviation->second.why;
    } else {
      EXPECT_EQ(walked, deviation->second.value) << deviation->second.why;
    }
  }
}

TEST(FrameOracle, WalkOfEveryGeneratedFixtureAgreesWithLibmpg123) {
  for (test::Fixture fixture : test::AllFixtures()) {
    SCOPED_TRACE(test::FixtureName(fixture));
    const fs::path path = test::GetFixture(fixture);
    const std::optional<std::int64_t> decoded = test::Mpg123FrameCount(path);
    ASSERT_TRUE(decoded);
    EXPECT_GT(*decoded, 100);
    EXPECT_EQ(WalkAudioFrames(CMPASource(path.string())), *decoded);
  }
}

// No encoder at hand writes Layer I, and none writes Layer II at MPEG-2 rates with
// padding: these files are made frame by frame with silent bodies.
TEST(FrameOracle, WalkOfHandMadeLayerOneAndTwoStreamsAgreesWithLibmpg123) {
  struct Case {
    const char* name;
    test::FrameFields fields;
  };
  const Case cases[] = {
      {"mpeg1_l1_48k.mp1", {.layerBits = 3, .bitrateIndex = 4, .rateIndex = 1}},
      {"mpeg1_l1_44k_mono.mp1", {.layerBits = 3, .bitrateIndex = 6, .channelMode = 3}},
      {"mpeg2_l1_22k.mp1", {.versionIndex = 2, .layerBits = 3, .bitrateIndex = 8}},
      {"mpeg2_l2_24k.mp2",
       {.versionIndex = 2, .layerBits = 2, .bitrateIndex = 7, .rateIndex = 1, .channelMode = 1}},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> bytes;
    test::FrameFields fields = c.fields;
    for (int i = 0; i < 60; ++i) {
      fields.padding = i % 4 == 3;
      test::Append(bytes, test::SilentFrame(fields));
    }
    test::WriteFileBytes(dir / c.name, bytes);
    const std::optional<std::int64_t> decoded = test::Mpg123FrameCount(dir / c.name);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(*decoded, 60);
    EXPECT_EQ(WalkAudioFrames(CMPASource((dir / c.name).string())), *decoded);
  }
}

}  // namespace
}  // namespace sundrel
