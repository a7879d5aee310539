// CopyRangeThroughKernel: whatever the kernel copy fails with, the buffered copy finishes
// the range or names the failure, and the cutter and the joiner both copy through it.
//
// The seam is copy_file_range itself: this test program defines the symbol, so the engine's
// calls reach the definition below, which fails one call on request and passes the others
// on to the C library.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/tasks/cut_plan.h"
#include "engine/tasks/kernel_copy_range.h"
#include "tests/tasks/cut_test_support.h"
#include "tests/tasks/join_test_support.h"

namespace {

constexpr int kNoFailure = -1;
constexpr int kReturnNothing = 0;  // the call copies nothing, as at the end of the source

// The result the next copy_file_range call gives instead of copying: an errno value,
// kReturnNothing, or kNoFailure.
std::atomic<int> nextFailure{kNoFailure};
std::atomic<int> kernelCalls{0};

}  // namespace

extern "C" ssize_t copy_file_range(int inDescriptor, __off64_t* inOffset, int outDescriptor,
                                   __off64_t* outOffset, size_t length, unsigned int flags) {
  ++kernelCalls;
  const int failure = nextFailure.exchange(kNoFailure);
  if (failure == kReturnNothing)
    return 0;
  if (failure != kNoFailure) {
    errno = failure;
    return -1;
  }
  using Function = ssize_t (*)(int, __off64_t*, int, __off64_t*, size_t, unsigned int);
  static const auto real = reinterpret_cast<Function>(::dlsym(RTLD_NEXT, "copy_file_range"));
  return real(inDescriptor, inOffset, outDescriptor, outOffset, length, flags);
}

namespace sundrel {
namespace {

namespace fs = std::filesystem;
constexpr std::uint64_t kMiB = 1048576;

std::vector<std::uint8_t> Pattern(std::size_t size) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<std::uint8_t>((i * 131) ^ (i >> 11));
  return bytes;
}

class KernelCopyRangeTest : public ::testing::Test {
 protected:
  KernelCopyRangeTest() : buffer(kCopyBufferSize) {
    job.events = &sink;
    task.job = &job;
    task.state = TaskState::kRunning;
    nextFailure = kNoFailure;
    kernelCalls = 0;
  }
  ~KernelCopyRangeTest() override { nextFailure = kNoFailure; }

  std::vector<std::string> Errors() const {
    std::vector<std::string> lines;
    for (const auto& e : sink.Of(test::RecordingSink::Kind::kLog))
      if (e.level == LogLevel::kError)
        lines.push_back(e.texts.at(0));
    return lines;
  }

  test::TempDir dir;
  test::RecordingSink sink;
  CJobContext job;
  CConversionTask task;
  std::vector<std::uint8_t> buffer;
};

TEST_F(KernelCopyRangeTest, AnyKernelFailureLeavesTheRestToTheBufferedCopy) {
  const auto source = Pattern(3 * kMiB + 1000);
  test::WriteFileBytes(dir / "in.bin", source);
  struct Case {
    const char* what;
    int failure;
  };
  // EIO may come from either file, ENOSPC from a file system that needs more room for a
  // shared extent than for a plain write: the buffered copy decides.
  const Case cases[] = {{"no failure", kNoFailure}, {"EIO", EIO},
                        {"ENOSPC", ENOSPC},         {"EXDEV", EXDEV},
                        {"EOPNOTSUPP", EOPNOTSUPP}, {"nothing copied", kReturnNothing}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
    CTaskFile out = CTaskFile::CreateForWriting(dir / "out.bin");
    ASSERT_TRUE(in.IsOpen() && out.IsOpen());
    ASSERT_TRUE(out.WriteAll("HDR", 3));
    kernelCalls = 0;
    nextFailure = c.failure;
    bool kernelCopy = true;
    EXPECT_TRUE(CopyRangeThroughKernel(task, in, out, 500, 3 * kMiB, buffer, kernelCopy));
    ASSERT_TRUE(out.Close());

    const auto written = test::ReadFileBytes(dir / "out.bin");
    ASSERT_EQ(written.size(), 3 + 3 * kMiB);
    EXPECT_TRUE(std::equal(written.begin() + 3, written.end(), source.begin() + 500));
    EXPECT_EQ(task.State(), TaskState::kRunning);
    EXPECT_TRUE(sink.Events().empty());
    // After a failure the kernel is not asked again for this pair of files.
    EXPECT_EQ(kernelCopy, c.failure == kNoFailure);
    EXPECT_EQ(kernelCalls, c.failure == kNoFailure ? 3 : 1);
  }
}

TEST_F(KernelCopyRangeTest, FailuresTheBufferedCopyMeetsAreReportedOnce) {
  test::WriteFileBytes(dir / "in.bin", Pattern(4096));
  {
    // A full disk: the kernel refuses the device, the write then fails.
    CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
    CTaskFile full = CTaskFile::OpenForAppending("/dev/full");
    ASSERT_TRUE(full.IsOpen());
    bool kernelCopy = true;
    EXPECT_FALSE(CopyRangeThroughKernel(task, in, full, 0, 4096, buffer, kernelCopy));
    EXPECT_EQ(task.State(), TaskState::kFailed);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(test::IsLogLine(errors[0], " File writing errors, disk full\\?!")) << errors[0];
  }
  task.state = TaskState::kRunning;
  {
    // A source that got shorter: the kernel copies what is there, then nothing.
    CTaskFile in = CTaskFile::OpenForReading(dir / "in.bin");
    CTaskFile out = CTaskFile::CreateForWriting(dir / "out.bin");
    bool kernelCopy = true;
    EXPECT_FALSE(CopyRangeThroughKernel(task, in, out, 1000, 8192, buffer, kernelCopy));
    EXPECT_EQ(task.State(), TaskState::kFailed);
    const auto errors = Errors();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[1].find(": the file ends before the expected data"), std::string::npos)
        << errors[1];
  }
}

// An EIO from the kernel copy once ended a join with "disk full" while a cut carried on:
// both now finish with the same bytes as without the failure.
TEST(KernelCopyRangeUsers, TheCutterAndTheJoinerCarryOnAfterAKernelEIO) {
  const fs::path source = test::GetFixture(test::Fixture::kMpeg1L3Cbr128Stereo);
  std::vector<std::vector<std::uint8_t>> outputs[2];
  for (int failure : {kNoFailure, EIO}) {
    SCOPED_TRACE(failure == EIO ? "EIO" : "no failure");
    std::vector<std::vector<std::uint8_t>>& produced = outputs[failure == EIO ? 1 : 0];
    {
      test::TempDir dir;
      test::CutSetup setup(source, (dir.path() / "p[Section Number].mp3").string());
      setup.settings.cutMode = kCutByTime;
      setup.settings.pieceLengthMs = 1000;
      test::CutRun run(setup);
      nextFailure = failure;
      run.Run();
      run.ExpectEnded(true);
      ASSERT_GE(run.task.writtenFiles.size(), 2u);
      for (const std::string& piece : run.task.writtenFiles)
        produced.push_back(test::ReadFileBytes(piece));
    }
    {
      test::TempDir dir;
      test::JoinSetup setup;
      setup.sources = {test::JoinSource(source), test::JoinSource(source)};
      setup.outputPath = (dir / "joined.mp3").string();
      test::JoinRun run(setup);
      nextFailure = failure;
      ASSERT_TRUE(run.Run());
      EXPECT_TRUE(run.EndedOk()) << run.AllLogLines();
      produced.push_back(test::ReadFileBytes(run.task.outputPath));
    }
    EXPECT_EQ(nextFailure, kNoFailure) << "the failure was never injected";
  }
  EXPECT_EQ(outputs[0], outputs[1]);
}

}  // namespace
}  // namespace sundrel
