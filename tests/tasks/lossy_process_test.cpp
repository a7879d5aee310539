// The encoder's child process: program lookup, argument vector, pipe, environment, and the
// failures a dead or missing encoder causes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "engine/tasks/encoder_process.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

using test::ScopedPathPrefix;
using test::TempDir;
using test::WriteScript;

std::string ReadText(const std::filesystem::path& path) {
  const auto bytes = test::ReadFileBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

TEST(EncoderProcess, FindProgramSearchesPathInOrder) {
  TempDir first, second;
  WriteScript(second / "enc", "exit 0");
  {
    ScopedPathPrefix path(second.path().string() + ":" + first.path().string(), true);
    EXPECT_EQ(FindProgram("enc"), (second / "enc").string());
    EXPECT_EQ(FindProgram("no-such-encoder-here"), "");
  }
  WriteScript(first / "enc", "exit 0");
  std::filesystem::permissions(second / "enc", std::filesystem::perms::owner_read);
  ScopedPathPrefix path(second.path().string() + ":" + first.path().string(), true);
  EXPECT_EQ(FindProgram("enc"), (first / "enc").string()) << "a file that cannot run is skipped";
}

TEST(EncoderProcess, ChildGetsArgumentsInputAndUtf8Locale) {
  TempDir dir;
  const auto script = WriteScript(dir / "enc",
                                  "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n"
                                  "printf '%s' \"$LC_ALL\" > \"$0.locale\"\n"
                                  "cat > \"$0.input\"");
  CEncoderProcess child;
  ASSERT_TRUE(child.Start(script.string(), {"enc", "a b", "$(x)", ""}));
  const std::string payload(3 * 1024 * 1024, 'z');  // more than any pipe buffer
  EXPECT_EQ(child.Write(payload.data(), payload.size()), 0);
  child.CloseInput();
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(ReadText(dir / "enc.args"), "a b\n$(x)\n\n");
  EXPECT_EQ(ReadText(dir / "enc.locale"), "C.UTF-8");
  EXPECT_EQ(ReadText(dir / "enc.input"), payload);
  EXPECT_EQ(child.Wait(), -1) << "a reaped child is not waited for twice";
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(EncoderProcess, DeadChildGivesBrokenPipeNotSigpipe) {
  TempDir dir;
  const auto script = WriteScript(dir / "enc", "exit 3");
  CEncoderProcess child;
  ASSERT_TRUE(child.Start(script.string(), {"enc"}));
  const std::string chunk(64 * 1024, 'z');
  int error = 0;
  // Fills the pipe's buffer, then meets the closed read end.
  for (int i = 0; i < 64 && error == 0; ++i)
    error = child.Write(chunk.data(), chunk.size());
  EXPECT_EQ(error, EPIPE);
  sigset_t pending;
  sigpending(&pending);
  EXPECT_FALSE(sigismember(&pending, SIGPIPE)) << "no SIGPIPE is left pending";
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  EXPECT_TRUE(test::NoChildLeft());
}

// A full pipe is waited on until the child has read much of it; a child that reads a
// little and then ends must still end the wait with a broken pipe, not hang the writer.
TEST(EncoderProcess, ChildThatStopsReadingAndEndsGivesBrokenPipe) {
  TempDir dir;
  const auto script = WriteScript(dir / "enc", "head -c 70000 > /dev/null; sleep 0.2; exit 4");
  CEncoderProcess child;
  ASSERT_TRUE(child.Start(script.string(), {"enc"}));
  const std::string payload(4 * 1024 * 1024, 'z');
  EXPECT_EQ(child.Write(payload.data(), payload.size()), EPIPE);
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 4);
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(EncoderProcess, ChildHasAProcessGroupOfItsOwn) {
  // Ctrl-C on a terminal signals the foreground process group: the encoder must not be in
  // it, or it dies before the program has cancelled the task.
  TempDir dir;
  const auto script = WriteScript(dir / "enc", "cat > /dev/null");
  CEncoderProcess child;
  ASSERT_TRUE(child.Start(script.string(), {"enc"}));
  EXPECT_EQ(getpgid(child.Pid()), child.Pid());
  EXPECT_NE(getpgid(child.Pid()), getpgrp());
  child.CloseInput();
  const int status = child.Wait();
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(EncoderProcess, MissingProgramFailsAtSpawn) {
  CEncoderProcess child;
  const auto result = child.Start("/nonexistent/lame", {"lame"});
  EXPECT_FALSE(result);
  EXPECT_EQ(result.failedStep, CEncoderProcess::StartStep::kSpawn);
  EXPECT_EQ(result.error, ENOENT);
  EXPECT_FALSE(child.Running());
  const auto empty = child.Start("", {"lame"});
  EXPECT_EQ(empty.error, ENOENT);
}

// A second child must not inherit the first child's pipe: if it did, the first child
// would not see the end of its input until the second one exits.
TEST(EncoderProcess, PipeIsNotInheritedByOtherChildren) {
  TempDir dir;
  const auto script = WriteScript(dir / "enc", "cat > /dev/null");
  CEncoderProcess first, second;
  ASSERT_TRUE(first.Start(script.string(), {"enc"}));
  ASSERT_TRUE(second.Start(script.string(), {"enc"}));
  first.CloseInput();
  std::atomic<bool> firstDone{false};
  std::thread waiter([&] {
    first.Wait();
    firstDone = true;
  });
  for (int i = 0; i < 1000 && !firstDone; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  const bool endedAlone = firstDone;
  second.CloseInput();  // ends the second child, and with it any leaked copy
  waiter.join();
  second.Wait();
  EXPECT_TRUE(endedAlone);
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(EncoderProcess, DestructorClosesAndReapsTheChild) {
  TempDir dir;
  const auto script = WriteScript(dir / "enc", "cat > /dev/null");
  {
    CEncoderProcess child;
    ASSERT_TRUE(child.Start(script.string(), {"enc"}));
  }
  EXPECT_TRUE(test::NoChildLeft());
}

}  // namespace
}  // namespace sundrel
