#include "app/jobs/taglib_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/output_tag_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// TagLib fills some of its own tables on first use without a lock; two tasks writing their
// pieces' tags at once, or a task and the file list's loader, must not be in it together.
// Each use waits while another holds the lock, and goes on once it is let go.
TEST(TagLibLock, WritingAndReadingTagsWaitForTheLock) {
  test::TempDir dir;
  const fs::path piece = dir.path() / "piece.mp3";
  fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), piece);
  CFileInfoReader reader;
  ASSERT_TRUE(reader.ok()) << reader.error();

  test::CScriptedPrompts prompts;
  struct Case {
    const char* what;
    std::function<std::string()> use;
    std::string result;
  };
  const Case cases[] = {
      {"a piece's cue texts written",
       [&] {
         OutputTagEdit edit;
         edit.cueTrack = CueTrackTags{"Title", "Performer", "", "Album", "", "", 1, 2};
         return WriteOutputTags(piece.string(), edit);
       },
       ""},
      {"a listed file's tags read", [&] { return reader.Read(piece, false, prompts).title; },
       "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto lock = LockTagLib();
    std::future<std::string> use = std::async(std::launch::async, c.use);
    EXPECT_EQ(use.wait_for(100ms), std::future_status::timeout)
        << "TagLib was used while another thread held the lock";
    lock.unlock();
    ASSERT_EQ(use.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(use.get(), c.result);
  }
}

}  // namespace
}  // namespace sundrel
