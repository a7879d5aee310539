// Reading ahead on several threads must not change what the list gets: every file once, in
// the files' order, an error at its own file's turn, and nothing more after a stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/jobs/ordered_file_reads.h"

namespace sundrel {
namespace {

std::vector<std::filesystem::path> Names(int count) {
  std::vector<std::filesystem::path> files;
  for (int i = 0; i < count; ++i)
    files.emplace_back("file" + std::to_string(i) + ".mp3");
  return files;
}

// A read that takes longer for earlier files, so that later ones finish first.
CListEntry SlowRead(const std::filesystem::path& file, int count) {
  const int index = std::stoi(file.stem().string().substr(4));
  std::this_thread::sleep_for(std::chrono::microseconds(200 * ((count - index) % 5)));
  CListEntry entry;
  entry.path = file.string();
  return entry;
}

// Records the calls on the handing thread in order.
struct Recorded {
  std::vector<std::string> calls;  // "turn <file>" and "hand <file>"
  std::atomic<int> reads{0};
};

OrderedReadCalls RecordingCalls(Recorded& recorded, int count, std::function<bool()> goOn,
                                std::optional<std::filesystem::path> failing = std::nullopt) {
  OrderedReadCalls calls;
  calls.read = [&recorded, count, failing](CFileInfoReader&, const std::filesystem::path& file) {
    ++recorded.reads;
    if (failing && file == *failing)
      throw std::runtime_error("unreadable");
    return SlowRead(file, count);
  };
  calls.goOn = std::move(goOn);
  calls.turn = [&recorded](const std::filesystem::path& file) {
    recorded.calls.push_back("turn " + file.string());
  };
  calls.hand = [&recorded](CListEntry entry) { recorded.calls.push_back("hand " + entry.path); };
  return calls;
}

// What a one-by-one read calls for the first `count` files.
std::vector<std::string> OneByOne(const std::vector<std::filesystem::path>& files,
                                  std::size_t count, bool lastHanded = true) {
  std::vector<std::string> calls;
  for (std::size_t i = 0; i < count; ++i) {
    calls.push_back("turn " + files[i].string());
    if (i + 1 < count || lastHanded)
      calls.push_back("hand " + files[i].string());
  }
  return calls;
}

TEST(ReadFilesInOrder, CallsAsAOneByOneReadWhateverTheThreads) {
  constexpr int kCount = 37;
  const auto files = Names(kCount);
  for (const unsigned threads : {1u, 2u, 3u, 7u}) {
    SCOPED_TRACE(threads);
    CFileInfoReader own;
    Recorded recorded;
    ReadFilesInOrder(files, threads, own, RecordingCalls(recorded, kCount, [] { return true; }));
    EXPECT_EQ(recorded.calls, OneByOne(files, kCount));
    EXPECT_EQ(recorded.reads.load(), kCount);
  }
}

TEST(ReadFilesInOrder, AnErrorComesAtItsFilesTurnAndAStopEndsTheHanding) {
  constexpr int kCount = 20;
  const auto files = Names(kCount);
  for (const unsigned threads : {1u, 3u}) {
    SCOPED_TRACE(threads);
    CFileInfoReader own;
    Recorded failed;
    EXPECT_THROW(ReadFilesInOrder(files, threads, own,
                                  RecordingCalls(
                                      failed, kCount, [] { return true; }, files[11])),
                 std::runtime_error);
    EXPECT_EQ(failed.calls, OneByOne(files, 12, false));

    Recorded stopped;
    ReadFilesInOrder(files, threads, own,
                     RecordingCalls(stopped, kCount, [&] { return stopped.calls.size() < 10; }));
    EXPECT_EQ(stopped.calls, OneByOne(files, 5));
    // Workers read at most two files each beyond the one whose turn it was.
    EXPECT_LE(stopped.reads.load(), 5 + (threads > 1 ? 2 * static_cast<int>(threads) : 0));
  }
}

}  // namespace
}  // namespace sundrel
