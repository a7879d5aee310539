#include "app/jobs/taglib_lock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <variant>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/output_tag_writer.h"
#include "tests/support/fixtures.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// TagLib fills some of its own tables on first use without a lock: two tasks writing their
// pieces' tags at once, or a task writing while the file list's loader reads, must not be
// in it together; the loader's threads may read together.
TEST(TagLibLock, WritersWaitForEveryoneReadersOnlyForWriters) {
  test::TempDir dir;
  const fs::path piece = dir.path() / "piece.mp3";
  fs::copy_file(test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo), piece);
  CFileInfoReader reader;
  ASSERT_TRUE(reader.ok()) << reader.error();

  const std::function<std::string()> write = [&] {
    OutputTagEdit edit;
    edit.cueTrack = CueTrackTags{"Title", "Performer", "", "Album", "", "", 1, 2};
    return WriteOutputTags(piece.string(), edit);
  };
  const std::function<std::string()> read = [&] { return reader.Read(piece, false).title; };
  struct Case {
    const char* what;
    bool heldForWriting;  // else held for reading
    const std::function<std::string()>* use;
    bool waits;
    std::string result;
  };
  const Case cases[] = {
      {"a writer waits for a writer", true, &write, true, ""},
      {"a reader waits for a writer", true, &read, true, "Title"},
      {"a writer waits for a reader", false, &write, true, ""},
      {"a reader does not wait for a reader", false, &read, false, "Title"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::variant<std::unique_lock<std::shared_mutex>, std::shared_lock<std::shared_mutex>> held;
    if (c.heldForWriting)
      held = LockTagLibForWriting();
    else
      held = LockTagLibForReading();
    std::future<std::string> use = std::async(std::launch::async, *c.use);
    if (c.waits) {
      EXPECT_EQ(use.wait_for(100ms), std::future_status::timeout)
          << "TagLib was used while another thread held the lock";
    } else {
      EXPECT_EQ(use.wait_for(10s), std::future_status::ready)
          << "the loader's threads could not read tags together";
    }
    std::visit([](auto& lock) { lock.unlock(); }, held);
    ASSERT_EQ(use.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(use.get(), c.result);
  }
}

}  // namespace
}  // namespace sundrel
