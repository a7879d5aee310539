// Sources walked ahead on a helper are the walks the joiner would make itself: the same
// facts, frames and errors, whichever thread walked them and however far ahead.
#include "engine/tasks/source_walk_ahead.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "tests/support/fixtures.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// Returns "" for no error and names CMPAException apart from other std::exception types, so
// summaries can tell them apart.
std::string Describe(const std::exception_ptr& error) {
  if (!error)
    return "";
  try {
    std::rethrow_exception(error);
  } catch (const CMPAException& e) {
    return "CMPAException " + e.GetErrorDescription();
  } catch (const std::exception& e) {
    return std::string("exception ") + e.what();
  }
}

// What a walk shows the joiner, comparable.
std::string Summary(const SourceWalk& walk) {
  // Joins the open error, the walk error, the first audio frame's offset with audioEnd and VBR
  // kind when facts were gathered, then the frame count and each offset and length.
  std::string text = Describe(walk.openError) + "|" + Describe(walk.walkError) + "|";
  if (walk.factsGathered && walk.facts.firstAudioFrame)
    text += std::to_string(walk.facts.firstAudioFrame->offset) + "/" +
            std::to_string(walk.facts.audioEnd) + "/" +
            std::to_string(static_cast<int>(walk.facts.vbrKind));
  text += "|" + std::to_string(walk.frames.size());
  for (const FrameSpan& frame : walk.frames)
    text += "," + std::to_string(frame.offset) + ":" + std::to_string(frame.length);
  return text;
}

std::vector<std::string> Sources() {
  std::vector<std::string> paths;
  for (test::Fixture fixture : test::AllFixtures())
    paths.push_back(test::GetFixture(fixture).string());
  std::vector<std::string> corpus;
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".mp3" || ext == ".mp2" || ext == ".mp1"))
      corpus.push_back(entry.path().string());
  }
  std::sort(corpus.begin(), corpus.end());
  paths.insert(paths.end(), corpus.begin(), corpus.end());
  paths.push_back("/nonexistent-folder/missing.mp3");
  return paths;
}

// Starts a real thread, so the helper runs in parallel.
void StartThread(std::thread& slot, std::function<void()> work) {
  slot = std::thread(std::move(work));
}

TEST(SourceWalkAhead, TakesTheWalksTheJoinerWouldMake) {
  const std::vector<std::string> paths = Sources();
  std::vector<std::string> expected;
  // The expected summaries come from WalkSource on the test thread, with no helper involved.
  for (const std::string& path : paths)
    expected.push_back(Summary(WalkSource(path, {})));
  ASSERT_NE(expected.back().find("CMPAException"), std::string::npos);

  struct Case {
    const char* what;
    std::size_t maxAhead;
    int everyNth;   // sources marked ahead: every n-th (1: all)
    int skipEvery;  // the joiner passes over every n-th source (0: none)
    bool slowJoiner;
  };
  const Case cases[] = {
      {"all ahead, one at a time", 1, 1, 0, false},
      {"all ahead, two ahead, slow joiner", 2, 1, 0, true},
      {"every other ahead, three ahead", 3, 2, 0, false},
      {"sources passed over", 2, 1, 3, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<bool> ahead;
    for (std::size_t i = 0; i < paths.size(); ++i)
      ahead.push_back(i % static_cast<std::size_t>(c.everyNth) == 0);
    CSourceWalkAhead walks(paths, ahead, {}, &StartThread, c.maxAhead);
    std::size_t walkedAhead = 0;
    for (std::size_t i = 0; i < paths.size(); ++i) {
      // Skips indexes with i % skipEvery == 1; with 3 these are 1, 4, 7 and so on, which Take
      // never sees.
      if (c.skipEvery > 0 && i % static_cast<std::size_t>(c.skipEvery) == 1)
        continue;
      if (c.slowJoiner)
        std::this_thread::sleep_for(std::chrono::microseconds(300));
      const SourceWalk walk = walks.Take(i);
      EXPECT_EQ(Summary(walk), expected[i]) << paths[i];
      // Only a source marked ahead may come back walked ahead.
      EXPECT_TRUE(!walk.walkedAhead || ahead[i]);
      walkedAhead += walk.walkedAhead ? 1 : 0;
    }
    if (c.slowJoiner) {
      // The sleep gives the helper time, so more than a quarter of the sources must arrive already
      // walked.
      EXPECT_GT(walkedAhead, paths.size() / 4) << "the helper must really walk ahead";
    }
  }
}

TEST(SourceWalkAhead, AStopEndsTheHelperAndNoHelperStillWalks) {
  const std::vector<std::string> paths = Sources();
  std::atomic<bool> going{true};
  {
    CSourceWalkAhead walks(
        paths, std::vector<bool>(paths.size(), true), [&] { return going.load(); }, &StartThread,
        2);
    EXPECT_FALSE(walks.Take(0).frames.empty());
    going = false;
    const SourceWalk stopped = walks.Take(1);
    // After the stop, source 1 may be marked stopped, have no frames, or have failed to open.
    EXPECT_TRUE(stopped.stopped || stopped.frames.empty() || stopped.openError);
  }  // joins the helper, which must not wait for a Take that never comes

  // A thread starter that always throws forces Take to walk the source on the calling thread.
  const auto noThread = [](std::thread&, std::function<void()>) {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  CSourceWalkAhead walks(paths, std::vector<bool>(paths.size(), true), {}, noThread, 2);
  // Without a helper, Take must still give the same summary WalkSource does.
  EXPECT_EQ(Summary(walks.Take(2)), Summary(WalkSource(paths[2], {})));
}

}  // namespace
}  // namespace sundrel
