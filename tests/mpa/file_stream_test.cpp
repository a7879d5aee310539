// The file-backed stream: its window over the file, its errors, and walks over real files.
#include "engine/mpa/mpa_file_stream.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <vector>

#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "tests/support/fixtures.h"
#include "tests/support/mpa_frames.h"

namespace sundrel {
namespace {

// Tests the file-backed stream that CMPASource reads through. A pattern file, whose every byte can
// be computed from its offset, lets each read be checked byte by byte. The tests cover reads
// across window borders in both directions, short reads that throw end-of-file and leave the
// offset alone, a window passed on to the thread's next stream, and truncating the file after
// reads to show which ranges a window still holds. Frame walks over a file of several windows, and
// over a sparse file past 4 GiB, must find the same offsets forwards and backwards.
constexpr std::uint64_t kWindow = CMPAFileStream::kWindowSize;

// The byte is the offset times 7 plus the offset's 512-byte block number, kept to 8 bits. For
// example, offset 513 gives 3591 + 1 = 3592, and 3592 & 0xFF = 8.
std::uint8_t PatternAt(std::uint64_t offset) {
  return static_cast<std::uint8_t>((offset * 7 + (offset >> 9)) & 0xFF);
}

// Writes the pattern for bytes 0 to size-1 into pattern.bin. A second call rewrites the same file,
// which the refill test relies on.
std::filesystem::path WritePatternFile(const test::TempDir& dir, std::uint64_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::uint64_t i = 0; i < size; ++i)
    bytes[i] = PatternAt(i);
  std::filesystem::path path = dir / "pattern.bin";
  test::WriteFileBytes(path, bytes);
  return path;
}

// Stops at the first mismatch, so a bad read gives one failure that names the absolute byte offset
// instead of one failure per byte.
void ExpectPattern(const std::uint8_t* bytes, std::uint64_t offset, std::uint32_t count) {
  for (std::uint32_t i = 0; i < count; ++i)
    if (bytes[i] != PatternAt(offset + i)) {
      ADD_FAILURE() << "byte " << offset + i;
      return;
    }
}

// The stream and a CMPASource opened on the same name must give the same text: the call, the
// quoted name, the message and the system's own error text.
TEST(MPAFileStream, NonexistentFileGivesTheOpenErrorWithTheSystemText) {
  const std::string name = "/nonexistent-folder/missing.mp3";
  const std::string expected =
      "open: '" + name + "'\nCan't open the file.\nNo such file or directory";
  try {
    CMPAFileStream stream(name);
    ADD_FAILURE() << "opened";
  } catch (const CMPAException& e) {
    EXPECT_EQ(e.GetErrorID(), CMPAException::ErrOpenFile);
    EXPECT_EQ(e.GetErrorDescription(), expected);
  }
  try {
    CMPASource source(name);
    ADD_FAILURE() << "opened";
  } catch (const CMPAException& e) {
    EXPECT_EQ(e.GetErrorDescription(), expected);
  }
}

TEST(MPAFileStream, ReadErrorNamesTheCallAndTheSystemText) {
  test::TempDir dir;
  try {
    CMPAFileStream stream(dir.path().string());  // a folder opens, but cannot be read
    ADD_FAILURE() << "read a folder";
  } catch (const CMPAException& e) {
    EXPECT_EQ(e.GetErrorDescription(),
              "pread: '" + dir.path().string() + "'\nCan't read from file.\nIs a directory");
  }
}

TEST(MPAFileStream, ServesTheFileBytesAcrossWindowBordersInBothDirections) {
  test::TempDir dir;
  // Two and a half windows, so reads reach a third window that is only half filled, and the end of
  // the file falls inside a window.
  const std::uint64_t size = 2 * kWindow + kWindow / 2;
  CMPAFileStream stream(WritePatternFile(dir, size).string());
  EXPECT_EQ(stream.GetSize(), size);
  struct Read {
    std::uint64_t offset;
    std::uint32_t count;
    bool reverse;
  };
  const Read reads[] = {
      {0, 4, false},
      {kWindow - 2, 4, false},  // straddles the first window's end
      {kWindow - 3, 4, true},   // before the current window: refilled to end here
      {kWindow + 5, 1, false},
      {size - 4, 4, true},
      {size - 1, 1, false},
      {10, static_cast<std::uint32_t>(kWindow + kWindow / 2), false},  // grows the window
      {size - kWindow * 2, static_cast<std::uint32_t>(kWindow * 2), true},
      {kWindow * 2 - 1, 2, false},
  };
  for (const Read& r : reads) {
    SCOPED_TRACE(testing::Message()
                 << r.offset << " +" << r.count << (r.reverse ? " reverse" : ""));
    std::uint64_t offset = r.offset;
    // Even in reverse, the bytes run from the offset upwards and the offset moves past them.
    // Reverse only decides where the refilled window is placed.
    const std::uint8_t* bytes = stream.ReadBytes(r.count, offset, true, r.reverse);
    ExpectPattern(bytes, r.offset, r.count);
    EXPECT_EQ(offset, r.offset + r.count);
  }
  std::uint64_t offset = 7;
  // With false as the last argument the offset stays at 7. The two bytes are joined with the first
  // byte as the high byte.
  EXPECT_EQ(stream.ReadBigEndian(2, offset, false), (unsigned(PatternAt(7)) << 8) | PatternAt(8));
  EXPECT_EQ(offset, 7u);
}

TEST(MPAFileStream, ShortReadsThrowEndOfFileWithoutReadingOrAllocating) {
  test::TempDir dir;
  const std::uint64_t size = 5000;
  CMPAFileStream stream(WritePatternFile(dir, size).string());
  // Each request runs past the end. In order: 3 bytes left for 4; a read at the end itself; an
  // offset near 2^64, where offset plus count would wrap around; a count just under 4 GiB, which
  // must fail before any buffer is sized for it; and 5000 bytes from offset 1, which ends one byte
  // past the file.
  const std::pair<std::uint64_t, std::uint32_t> reads[] = {
      {size - 3, 4}, {size, 1}, {~0ull - 1, 4}, {0, 0xFFFFFFFFu}, {1, 5000}};
  for (auto [at, count] : reads) {
    std::uint64_t offset = at;
    EXPECT_THROW(stream.ReadBytes(count, offset, true), CMPAEndOfFileException) << at;
    EXPECT_EQ(offset, at);
  }
  std::uint64_t offset = 0;
  // The whole file in one read still works, so each failure above came only from the bounds.
  ExpectPattern(stream.ReadBytes(5000, offset, false), 0, 5000);
}

// A closed stream leaves its window to the next stream of the thread, unwiped: the next
// file must show only its own bytes, whatever size the window had grown to.
TEST(MPAFileStream, AWindowHandedOnShowsOnlyTheNewFilesBytes) {
  test::TempDir dir;
  const std::filesystem::path big = WritePatternFile(dir, 2 * kWindow);
  const std::filesystem::path small = dir / "small.bin";
  test::WriteFileBytes(small, std::vector<std::uint8_t>(3000, 0xAB));
  // With 0 the window keeps its standard size. With kWindow + 17 the first stream grows the window
  // before handing it on.
  for (std::uint32_t grown : {0u, static_cast<std::uint32_t>(kWindow + 17)}) {
    SCOPED_TRACE(grown);
    {
      CMPAFileStream first(big.string());
      std::uint64_t offset = kWindow / 2;
      ExpectPattern(first.ReadBytes(64, offset, false), kWindow / 2, 64);
      if (grown) {
        offset = 1;
        ExpectPattern(first.ReadBytes(grown, offset, false), 1, grown);
      }
    }
    CMPAFileStream second(small.string());
    std::uint64_t offset = 0;
    const std::uint8_t* bytes = second.ReadBytes(3000, offset, false);
    EXPECT_EQ(std::vector<std::uint8_t>(bytes, bytes + 3000),
              std::vector<std::uint8_t>(3000, 0xAB));
    offset = 2998;
    // Two bytes remain, so this must throw even though the inherited window holds more bytes than
    // the small file has.
    EXPECT_THROW(second.ReadBytes(4, offset, false), CMPAEndOfFileException);
  }
}

// Whether a read is served from a window or refilled from the file shows once the file
// is emptied behind the stream's back: only bytes still in a window can be read.
TEST(MPAFileStream, RefillStartsAtTheRequestOrEndsThereInReverse) {
  test::TempDir dir;
  const std::uint64_t size = 4 * kWindow;
  const std::filesystem::path path = WritePatternFile(dir, size);
  struct Case {
    const char* what;
    std::vector<std::pair<std::uint64_t, bool>> requests;  // offset, reverse (4 bytes each)
    std::uint64_t windowBegin;  // of the moving window after the requests
    std::uint64_t windowEnd;
  };
  // A reverse read refills a span that ends at the request's end. In the "a walk backwards" case,
  // a second reverse read that falls before that span refills a full kWindow instead, ending at at
  // - kSpan + 4.
  constexpr std::uint64_t kSpan = CMPAFileStream::kReverseSpan;
  const std::uint64_t at = 2 * kWindow + kWindow / 2;
  const Case cases[] = {
      {"forward", {{at, false}}, at, at + kWindow},
      {"a tag read at the end", {{at, true}}, at + 4 - kSpan, at + 4},
      {"a walk backwards",
       {{at, true}, {at - kSpan, true}},
       at - kSpan + 4 - kWindow,
       at - kSpan + 4},
      {"backwards after forwards", {{at, false}, {at - 8, true}}, at - 4 - kSpan, at - 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Emptying the file and writing it again gives each case a full file, after the previous case
    // truncated it.
    test::WriteFileBytes(path, {});
    WritePatternFile(dir, size);
    CMPAFileStream stream(path.string());
    for (auto [request, reverse] : c.requests) {
      std::uint64_t offset = request;
      stream.ReadBytes(4, offset, false, reverse);
    }
    // With the file empty, any refill fails, so a read that still succeeds must have been served
    // from a window kept in memory.
    ASSERT_EQ(::truncate(path.c_str(), 0), 0);

    // The file's first window stays readable for the stream's life.
    std::uint64_t offset = 0;
    ExpectPattern(stream.ReadBytes(4, offset, false), 0, 4);
    offset = kWindow - 4;
    ExpectPattern(stream.ReadBytes(4, offset, false), kWindow - 4, 4);

    offset = c.windowBegin;
    ExpectPattern(stream.ReadBytes(4, offset, false), c.windowBegin, 4);
    offset = c.windowEnd - 4;
    ExpectPattern(stream.ReadBytes(4, offset, false), c.windowEnd - 4, 4);
    {
      offset = c.windowBegin - 1;
      EXPECT_THROW(stream.ReadBytes(4, offset, false), CMPAEndOfFileException);
    }
    offset = c.windowEnd - 3;
    EXPECT_THROW(stream.ReadBytes(4, offset, false), CMPAEndOfFileException)
        << "a file cut short while it is read gives an error, not a crash";
  }
}

TEST(MPAFileStream, WalkOverSeveralWindowsAgreesBothWays) {
  test::TempDir dir;
  std::vector<std::uint8_t> bytes;
  std::vector<std::uint64_t> expected;
  // Alternating padding gives frames of two lengths, so the offsets do not follow a fixed stride.
  for (int i = 0; i < 6000; ++i) {
    expected.push_back(bytes.size());
    test::Append(bytes, test::SilentFrame({.padding = i % 2}));
  }
  test::WriteFileBytes(dir / "long.mp3", bytes);
  // More than two windows, so both walks must cross window borders.
  ASSERT_GT(bytes.size(), 2 * kWindow);

  CMPASource source((dir / "long.mp3").string());
  std::vector<std::uint64_t> forward, backward;
  for (auto f = source.LocateFrame(FrameSearch::First); f;
       f = source.LocateFrame(FrameSearch::Next, &*f))
    forward.push_back(f->offset);
  // The walk goes back from the last frame and inserts each offset at the front, so both lists
  // come out in ascending order.
  for (auto f = source.LocateFrame(FrameSearch::Last); f;
       f = source.LocateFrame(FrameSearch::Previous, &*f))
    backward.insert(backward.begin(), f->offset);
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
}

// A sparse file a little over 4 GiB: a few frames at its start, then zeros, then frames
// that run across the 4 GiB mark to the end of the file.
TEST(MPAFileStream, WalksFramesBeyondFourGibibytes) {
  test::TempDir dir;
  const std::string path = (dir / "sparse.mp3").string();
  constexpr std::uint64_t k4G = 1ull << 32;
  const std::vector<std::uint8_t> frame = test::SilentFrame({});
  // The tail starts five frames plus 100 bytes before 4 GiB, so its sixth frame begins 100 bytes
  // short of the mark and runs across it.
  const std::uint64_t tailStart = k4G - 5 * frame.size() - 100;
  std::vector<std::uint8_t> head, tail;
  for (int i = 0; i < 3; ++i)
    test::Append(head, frame);
  for (int i = 0; i < 12; ++i)
    test::Append(tail, frame);
  {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    const bool written =
        ::pwrite(fd, head.data(), head.size(), 0) == static_cast<ssize_t>(head.size()) &&
        ::pwrite(fd, tail.data(), tail.size(), static_cast<off_t>(tailStart)) ==
            static_cast<ssize_t>(tail.size());
    ::close(fd);
    // The head and tail are written with a hole between them. If the filesystem will not take a
    // write near 4 GiB, the test is skipped.
    if (!written)
      GTEST_SKIP() << "no sparse file of 4 GiB here";
  }
  CMPASource source(path);
  EXPECT_EQ(source.GetStream().GetSize(), tailStart + tail.size());
  EXPECT_EQ(source.GetAudioEnd(), tailStart + tail.size());

  std::vector<std::uint64_t> expected;
  for (std::uint64_t i = 0; i < 12; ++i)
    expected.push_back(tailStart + i * frame.size());
  std::vector<std::uint64_t> forward, backward;
  // A resync from 1000 bytes before the tail starts inside the zeros and finds the first tail
  // frame. The head frames lie behind the start, so they are not expected.
  for (auto f = source.LocateFrame(FrameSearch::Resync, nullptr, tailStart - 1000); f;
       f = source.LocateFrame(FrameSearch::Next, &*f))
    forward.push_back(f->offset);
  auto f = source.LocateFrame(FrameSearch::Last);
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isLast);
  // The walk stops after 12 frames, so it does not search back through the zeros towards the head
  // frames.
  while (f && backward.size() < 12) {
    backward.insert(backward.begin(), f->offset);
    if (backward.size() < 12)
      f = source.LocateFrame(FrameSearch::Previous, &*f);
  }
  EXPECT_EQ(forward, expected);
  EXPECT_EQ(backward, expected);
}

}  // namespace
}  // namespace sundrel
