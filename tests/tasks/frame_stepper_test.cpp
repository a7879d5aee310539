// The frame stepper must find exactly the frames the stream layer finds, step by step, on
// every kind of file: clean ones, damaged ones from the corpus, and clean ones damaged here
// on purpose in the middle of their audio.
#include "engine/tasks/frame_stepper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

std::vector<std::filesystem::path> CorpusAudioFiles() {
  std::ifstream manifest(test::CorpusDir() / "MANIFEST.tsv");
  std::vector<std::filesystem::path> files;
  std::string line;
  std::getline(manifest, line);  // column names
  while (std::getline(manifest, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.empty() && !path.ends_with(".cue"))
      files.push_back(test::CorpusDir() / path);
  }
  return files;
}

std::string Describe(const std::optional<CMPAFrameRef>& frame) {
  if (!frame)
    return "none";
  return std::to_string(frame->offset) + "+" + std::to_string(frame->frameLength) +
         (frame->isLast ? " last" : "") + " " + std::to_string(frame->header.bitrate) + "/" +
         std::to_string(frame->header.padding) + "/" + std::to_string(frame->header.channelMode);
}

// Walks the source from its first frame with the stream layer's step and with the
// stepper's, side by side; returns the frames walked, or -1 after the first difference.
using Step = std::function<std::optional<CMPAFrameRef>(const CMPAFrameRef&)>;
long WalkBoth(const CMPASource& source, const Step& slow, const Step& fast) {
  std::optional<CMPAFrameRef> frame = source.LocateFrame(FrameSearch::First);
  long frames = 0;
  while (frame) {
    ++frames;
    const std::optional<CMPAFrameRef> expected = slow(*frame);
    const std::optional<CMPAFrameRef> found = fast(*frame);
    if (Describe(expected) != Describe(found)) {
      ADD_FAILURE() << "after frame " << Describe(frame) << ": stream layer " << Describe(expected)
                    << ", stepper " << Describe(found);
      return -1;
    }
    frame = expected;
  }
  return frames;
}

// Both steps (NextFrame and LocateFrame(Next)) over one source.
void ExpectSameWalks(const CMPASource& source) {
  CFrameStepper nextStepper(source);
  WalkBoth(
      source, [&](const CMPAFrameRef& f) { return NextFrame(source, f); },
      [&](const CMPAFrameRef& f) { return nextStepper.Next(f); });
  CFrameStepper locateStepper(source);
  WalkBoth(
      source, [&](const CMPAFrameRef& f) { return source.LocateFrame(FrameSearch::Next, &f); },
      [&](const CMPAFrameRef& f) { return locateStepper.LocateNext(f); });
}

TEST(FrameStepper, FindsWhatTheStreamLayerFindsInEveryCorpusFileAndFixture) {
  std::vector<std::filesystem::path> files = CorpusAudioFiles();
  ASSERT_GT(files.size(), 10u);
  for (test::Fixture fixture : test::AllFixtures())
    files.push_back(test::GetFixture(fixture));
  int walked = 0;
  for (const auto& path : files) {
    SCOPED_TRACE(path.string());
    std::unique_ptr<CMPASource> source;
    try {
      source = std::make_unique<CMPASource>(path.string());
    } catch (const CMPAException&) {
      continue;  // no frame to step from
    }
    ExpectSameWalks(*source);
    ++walked;
  }
  EXPECT_GT(walked, 10);
}

// Damage placed where the stepper has already learnt the stream's headers: a header
// changed into another valid one that does not suit the stream, one that is no header,
// a frame cut short by the end of the file, a byte inserted between two frames.
TEST(FrameStepper, FallsBackToTheStreamLayerWhereTheAudioIsDamaged) {
  const std::vector<std::uint8_t> clean =
      test::ReadFileBytes(test::GetFixture(test::Fixture::kMpeg1L3VbrStereo));
  CMPASource probe(std::make_unique<CMPAMemoryStream>(clean));
  // The offsets of frames 40 and 41 of the audio.
  std::optional<CMPAFrameRef> frame = probe.LocateFrame(FrameSearch::First);
  for (int i = 0; i < 40 && frame; ++i)
    frame = NextFrame(probe, *frame);
  ASSERT_TRUE(frame);
  const std::size_t at = frame->offset;
  const std::size_t after = frame->EndOffset();

  struct Damage {
    const char* name;
    std::function<void(std::vector<std::uint8_t>&)> apply;
  };
  const Damage damages[] = {
      {"sampling frequency changed", [&](auto& b) { b[at + 2] ^= 0x04; }},
      {"sync destroyed", [&](auto& b) { b[at] = 0x00; }},
      {"layer changed", [&](auto& b) { b[after + 1] ^= 0x06; }},
      {"cut short in frame 41", [&](auto& b) { b.resize(after + 100); }},
      {"byte inserted before frame 41",
       [&](auto& b) { b.insert(b.begin() + static_cast<std::ptrdiff_t>(after), 0x55); }},
      {"stereo mode changed to mono", [&](auto& b) { b[at + 3] |= 0xC0; }},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.name);
    std::vector<std::uint8_t> bytes = clean;
    damage.apply(bytes);
    CMPASource source(std::make_unique<CMPAMemoryStream>(bytes));
    ExpectSameWalks(source);
  }
}

}  // namespace
}  // namespace sundrel
