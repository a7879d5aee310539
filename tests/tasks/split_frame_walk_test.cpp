// The walk on two threads hands out the frames of the walk on one, in order, whether the
// helper's half is taken or not: every fixture and corpus file, damage in the middle, a
// stop, and a helper that cannot be started.
#include "engine/tasks/split_frame_walk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "engine/tasks/source_facts.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

struct Walk {
  std::vector<std::uint64_t> offsets;
  std::vector<std::uint64_t> lengths;
  std::vector<int> bitrates;
  std::optional<std::uint64_t> lastFrameEnd;
  std::int64_t frames = 0;
  bool split = false;

  bool operator==(const Walk& other) const {
    return offsets == other.offsets && lengths == other.lengths && bitrates == other.bitrates &&
           lastFrameEnd == other.lastFrameEnd && frames == other.frames;
  }
};

std::optional<CMPAFrameRef> FirstAudioFrame(const CMPASource& source) {
  return GatherSourceFacts(source).firstAudioFrame;
}

// The walk of one thread, as the cutter made it before.
Walk OneThread(const fs::path& file) {
  Walk walk;
  CMPASource source(file.string());
  CFrameStepper stepper(source);
  for (std::optional<CMPAFrameRef> frame = FirstAudioFrame(source); frame;) {
    walk.offsets.push_back(frame->offset);
    walk.lengths.push_back(frame->frameLength);
    walk.bitrates.push_back(frame->header.bitrate);
    ++walk.frames;
    std::optional<CMPAFrameRef> next = stepper.LocateNext(*frame);
    if (!next) {
      walk.lastFrameEnd = frame->EndOffset();
      break;
    }
    frame = next;
  }
  return walk;
}

Walk TwoThreads(const fs::path& file, const std::function<bool()>& keepGoing = {},
                bool threadFails = false) {
  Walk walk;
  CMPASource source(file.string());
  CFrameStepper stepper(source);
  const std::optional<CMPAFrameRef> first = FirstAudioFrame(source);
  if (!first)
    return walk;
  FrameWalkHooks hooks;
  hooks.startThread = [threadFails](std::thread& slot, std::function<void()> work) {
    if (threadFails)
      throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
    slot = std::thread(std::move(work));
  };
  hooks.keepGoing = keepGoing;
  hooks.take = [&walk](const WalkedFrame& frame) {
    walk.offsets.push_back(frame.offset);
    walk.lengths.push_back(frame.length);
    walk.bitrates.push_back(frame.bitrate);
  };
  const FrameWalkEnd end = WalkFramesToEnd(source, stepper, *first, hooks, 0);
  walk.frames = end.frames;
  walk.lastFrameEnd = end.lastFrameEnd;
  walk.split = end.split;
  return walk;
}

std::vector<fs::path> FilesToWalk() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".mp3" || ext == ".mp2" || ext == ".mp1"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (test::Fixture fixture : test::AllFixtures())
    files.push_back(test::GetFixture(fixture));
  return files;
}

TEST(SplitFrameWalk, HandsOutTheFramesOfOneWalk) {
  int split = 0;
  int walked = 0;
  for (const fs::path& file : FilesToWalk()) {
    SCOPED_TRACE(file.string());
    Walk one;
    try {
      one = OneThread(file);
    } catch (...) {
      continue;  // the stream layer does not open it: no cut walks it
    }
    const Walk two = TwoThreads(file);
    EXPECT_TRUE(two == one) << two.frames << " frames against " << one.frames;
    EXPECT_EQ(two.frames, static_cast<std::int64_t>(two.offsets.size()));
    ++walked;
    split += two.split ? 1 : 0;
  }
  EXPECT_GT(walked, 40);
  EXPECT_GT(split, walked / 2) << "most files must really be walked in two halves";
}

// A false frame inside the frame before the middle, followed at once by a real frame: the
// resync in the middle takes it, the walks do not meet there, and the caller walks on alone.
TEST(SplitFrameWalk, AFalseFrameWhereTheHelperStartsLeavesOneWalk) {
  test::TempDir dir;
  const std::vector<std::uint8_t> real = test::SilentFrame({});  // 417 bytes, 128 kbit/s
  const std::vector<std::uint8_t> fake = test::SilentFrame({.bitrateIndex = 1});  // 104 bytes
  int tried = 0;
  for (int count = 100; count < 110; ++count) {
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < count; ++i)
      test::Append(bytes, real);
    const std::uint64_t middle = bytes.size() / 2;
    const std::uint64_t next = (middle + real.size() - 1) / real.size() * real.size();
    if (next - middle < fake.size())
      continue;  // the false frame would lie before the middle
    // The false frame's header, ending exactly where the real frame after the middle begins.
    std::copy_n(fake.begin(), 4, bytes.begin() + static_cast<std::ptrdiff_t>(next - fake.size()));
    const fs::path file = dir / ("false_" + std::to_string(count) + ".mp3");
    test::WriteFileBytes(file, bytes);
    SCOPED_TRACE(count);
    const Walk one = OneThread(file);
    const Walk two = TwoThreads(file);
    EXPECT_EQ(one.frames, count);
    EXPECT_TRUE(two == one) << two.frames << " frames against " << one.frames;
    EXPECT_FALSE(two.split) << "the helper began at the false frame";
    ++tried;
  }
  EXPECT_GT(tried, 3);
}

TEST(SplitFrameWalk, AStopOrAHelperThatCannotStartEndsCleanly) {
  const fs::path file = test::GetFixture(test::AllFixtures().front());
  const Walk one = OneThread(file);
  const Walk noThread = TwoThreads(file, {}, true);
  EXPECT_TRUE(noThread == one);
  EXPECT_FALSE(noThread.split);

  for (int stopAfter : {0, 1, 5, 50}) {
    std::atomic<int> asked{0};
    const Walk stopped = TwoThreads(file, [&] { return asked.fetch_add(1) < stopAfter; });
    EXPECT_LT(stopped.frames, one.frames) << stopAfter;
    EXPECT_FALSE(stopped.lastFrameEnd) << stopAfter;
    for (std::size_t i = 0; i < stopped.offsets.size(); ++i)
      ASSERT_EQ(stopped.offsets[i], one.offsets[i]) << "frames in order until the stop";
  }
}

}  // namespace
}  // namespace sundrel
