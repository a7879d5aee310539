// CConversionTask::CopyRange: chunking, cancellation, write and read failures, 64-bit
// offsets.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "engine/tasks/conversion_task.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace sundrel {
namespace {

// One mebibyte (2^20 bytes); the ranges below are whole or odd multiples of it, so a wrong chunk
// boundary shows up as a wrong size.
constexpr std::uint64_t kMiB = 1048576;

// The bytes depend on the position, so a copy from a shifted offset cannot match. The i >> 11 term
// changes every 2048 bytes, so two blocks the same distance apart still differ. For example, i =
// 0, 1 and 2 give 0, 131 and 6 (262 cut to 8 bits).
std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 11));
  return bytes;
}

class CopyRangeTest : public ::testing::Test {
 protected:
  // The buffer is passed to every CopyRange call. The task must start in kRunning, because the
  // copy stops once its state changes. Events go to the recording sink so that error lines can be
  // inspected.
  CopyRangeTest() : buffer(kCopyBufferSize) {
    job.events = &sink;
    task.job = &job;
    task.state = TaskState::kRunning;
  }

  // Collects the first text of every log event at the given level; at(0) throws if an event has
  // none.
  std::vector<std::string> LogLines(LogLevel level) const {
    std::vector<std::string> lines;
    for (const auto& e : sink.Of(test::RecordingSink::Kind::kLog)) {
      if (e.level == level)
        lines.push_back(e.texts.at(0));
    }
    return lines;
  }

  test::TempDir dir;
  test::RecordingSink sink;
  CJobContext job;
  CConversionTask task;
  std::vector<std::uint8_t> buffer;
};

TEST_F(CopyRangeTest, CopiesWholeRangesAndNothingForZeroLength) {
  const auto source = Pattern(3 * kMiB + 1000);
  test::WriteFileBytes(dir / "in.bin", source);
  CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
  CTaskFile out = CTaskFile::CreateForWriting(dir / "out.bin");
  ASSERT_TRUE(in.IsOpen() && out.IsOpen());

  // A zero-length range returns true and writes nothing; the size check below proves it.
  EXPECT_TRUE(task.CopyRange(in, out, 500, 0, buffer));
  // 3 MiB from an odd offset, appended after a header the caller wrote itself.
  ASSERT_TRUE(out.WriteAll("HDR", 3));
  // The range is 500 to 500 + 3 MiB, which ends 500 bytes before the end of the source.
  EXPECT_TRUE(task.CopyRange(in, out, 500, 3 * kMiB, buffer));
  ASSERT_TRUE(out.Close());

  const auto written = test::ReadFileBytes(dir / "out.bin");
  ASSERT_EQ(written.size(), 3 + 3 * kMiB);
  EXPECT_TRUE(std::equal(written.begin() + 3, written.end(), source.begin() + 500));
  EXPECT_EQ(task.State(), TaskState::kRunning);
  // A successful copy records no events at all.
  EXPECT_TRUE(sink.Events().empty());
}

// The output is a pipe whose reader cancels the task once the second chunk arrives: the
// copy finishes that chunk, sees the state and stops, 2 of 3 MiB written.
TEST_F(CopyRangeTest, StopsAtTheChunkDuringWhichTheTaskWasCancelled) {
  const auto source = Pattern(3 * kMiB);
  test::WriteFileBytes(dir / "in.bin", source);
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::vector<std::uint8_t> received;
  // Once more than 1 MiB has arrived, the reader cancels the task. It then keeps reading until the
  // write end is closed and read returns 0.
  std::thread reader([&] {
    std::vector<std::uint8_t> block(65536);
    ssize_t n;
    while ((n = read(fds[0], block.data(), block.size())) > 0) {
      received.insert(received.end(), block.begin(), block.begin() + n);
      if (received.size() > kMiB)
        task.state.exchange(TaskState::kFailed);
    }
    close(fds[0]);
  });
  CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
  bool copied;
  {
    CTaskFile out(fds[1], "pipe");
    copied = task.CopyRange(in, out, 0, 3 * kMiB, buffer);
  }  // closing the write end ends the reader
  reader.join();

  EXPECT_FALSE(copied);
  // The reader cancels during the second chunk, and that chunk still completes, so exactly 2 MiB
  // arrive.
  ASSERT_EQ(received.size(), 2 * kMiB);
  EXPECT_TRUE(std::equal(received.begin(), received.end(), source.begin()));
  EXPECT_TRUE(sink.Events().empty());  // a cancellation is not an error of the copy
}

TEST_F(CopyRangeTest, AWriteFailureFailsTheTaskWithTheDiskFullLine) {
  test::WriteFileBytes(dir / "in.bin", Pattern(4096));
  CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
  // Every write to /dev/full fails with ENOSPC, which gives the disk-full error line.
  CTaskFile full = CTaskFile::OpenForAppending("/dev/full");
  ASSERT_TRUE(full.IsOpen());
  EXPECT_FALSE(task.CopyRange(in, full, 0, 4096, buffer));
  EXPECT_EQ(task.State(), TaskState::kFailed);
  const auto errors = LogLines(LogLevel::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_TRUE(test::IsLogLine(errors[0], " File writing errors, disk full\\?!")) << errors[0];
}

TEST_F(CopyRangeTest, ASourceShorterThanTheRangeFailsWithoutWritingGarbage) {
  test::WriteFileBytes(dir / "in.bin", Pattern(100));
  CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
  CTaskFile out = CTaskFile::CreateForWriting(dir / "out.bin");
  // The range 50 to 150 asks for 100 bytes, but only 50 exist. The empty output shows that those
  // 50 bytes were not written before the short read was detected.
  EXPECT_FALSE(task.CopyRange(in, out, 50, 100, buffer));
  EXPECT_EQ(task.State(), TaskState::kFailed);
  out.Close();
  EXPECT_TRUE(test::ReadFileBytes(dir / "out.bin").empty());
  const auto errors = LogLines(LogLevel::kError);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_NE(errors[0].find(" Error reading file " + (dir / "in.bin").string() +
                           ": the file ends before the expected data"),
            std::string::npos)
      << errors[0];
}

TEST_F(CopyRangeTest, ReadsBeyondFourGibibytes) {
  // 4 GiB + 123 is 4294967419, which does not fit in 32 bits. If the offset were cut to 32 bits,
  // marker + 100 would become 223, which lies in the zero-filled hole.
  const std::uint64_t marker = 4 * 1024 * kMiB + 123;  // past 2^32: a sparse file
  const auto path = (dir / "big.bin").string();
  {
    const auto bytes = Pattern(300);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), off_t(marker)), ssize_t(bytes.size()));
    close(fd);
  }
  CTaskFile in = CTaskFile::OpenForReading(path);
  CTaskFile out = CTaskFile::CreateForWriting(dir / "out.bin");
  EXPECT_TRUE(task.CopyRange(in, out, marker + 100, 200, buffer));
  out.Close();
  const auto expected = Pattern(300);
  EXPECT_EQ(test::ReadFileBytes(dir / "out.bin"),
            std::vector<std::uint8_t>(expected.begin() + 100, expected.end()));
}

}  // namespace
}  // namespace sundrel
