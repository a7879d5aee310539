// Ctrl-C during a long job: the job is cancelled as the Cancel button cancels it, the program
// ends with 130, the encoder it started is gone and the sources are untouched. A program that
// is killed takes its encoder along.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "tests/cli/cli_fixtures.h"
#include "tests/cli/cli_test_support.h"

namespace sundrel::test {
namespace {

namespace fs = std::filesystem;

// A stand-in for lame that takes its input slowly, so that the job runs for seconds. It
// writes its process id where the test finds it and ends when its input ends.
void WriteSlowEncoder(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path script = folder / "lame";
  std::ofstream(script) << "#!/bin/sh\n"
                           "echo $$ > \"$SUNDREL_TEST_ENCODER_PID\"\n"
                           "while [ \"$(head -c 65536 | wc -c)\" -gt 0 ]; do sleep 0.05; done\n";
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

bool ProcessExists(pid_t pid) {
  return kill(pid, 0) == 0 || errno != ESRCH;
}

// Exists and has not ended: a process whose parent died is reaped by whoever adopts it,
// which may take its time, so an ended one that is not yet reaped counts as gone.
bool ProcessRuns(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  if (!std::getline(stat, text))
    return false;
  const std::size_t close = text.rfind(')');
  return close != std::string::npos && close + 2 < text.size() && text[close + 2] != 'Z' &&
         text[close + 2] != 'X';
}

TEST(CliInterrupt, CtrlCCancelsALossyJoinAndEndsWith130) {
  CliSandbox box;
  const fs::path first = CopyInto(TwentySecondTone(), box / "src", "a.mp3");
  const fs::path second = CopyInto(TwentySecondTone(), box / "src", "b.mp3");
  const auto firstBytes = ReadFileBytes(first);
  WriteSlowEncoder(box / "bin");
  const fs::path pidFile = box / "encoder.pid";
  const char* path = std::getenv("PATH");
  box.SetEnvironment({{"PATH", (box / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                      {"SUNDREL_TEST_ENCODER_PID", pidFile.string()}});

  CChildProcess cli;
  ASSERT_TRUE(
      cli.Start(CliSandbox::Argv({"join", "--join-mode", "lossy", "-o",
                                  (box / "out" / "mix.mp3").string(), (box / "src").string()}),
                box.environment()));
  // Wait until the encoder runs, so that the interrupt comes in the middle of the job.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(pidFile) && fs::file_size(pidFile) > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    cli.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(pidFile)) << cli.Poll();
  pid_t encoder = 0;
  std::ifstream(pidFile) >> encoder;
  ASSERT_GT(encoder, 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  ASSERT_EQ(kill(cli.pid(), SIGINT), 0);

  const ProcessResult result = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(result.termSignal, 0);
  EXPECT_EQ(result.exitCode, 130) << result.err;
  EXPECT_TRUE(Contains(result.err, "interrupted: cancelling the job")) << result.err;
  EXPECT_TRUE(Contains(result.err, "job cancelled")) << result.err;
  EXPECT_FALSE(ProcessExists(encoder)) << "the encoder outlived the program";
  EXPECT_EQ(ReadFileBytes(first), firstBytes);
}

// A stand-in for lame that, like lame, finishes its file once its input ends: it writes
// "finished" into SUNDREL_TEST_ENCODER_DONE a moment after the end of its input.
void WriteFinishingEncoder(const fs::path& folder) {
  fs::create_directories(folder);
  const fs::path script = folder / "lame";
  std::ofstream(script) << "#!/bin/sh\n"
                           "echo $$ > \"$SUNDREL_TEST_ENCODER_PID\"\n"
                           "while [ \"$(head -c 65536 | wc -c)\" -gt 0 ]; do sleep 0.05; done\n"
                           "sleep 1\n"
                           "echo finished > \"$SUNDREL_TEST_ENCODER_DONE\"\n";
  fs::permissions(script, fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read);
}

TEST(CliInterrupt, AKilledProgramTakesItsEncoderAlong) {
  CliSandbox box;
  CopyInto(TwentySecondTone(), box / "src", "a.mp3");
  CopyInto(TwentySecondTone(), box / "src", "b.mp3");
  WriteFinishingEncoder(box / "bin");
  const fs::path pidFile = box / "encoder.pid";
  const fs::path doneFile = box / "encoder.done";
  const char* path = std::getenv("PATH");
  box.SetEnvironment({{"PATH", (box / "bin").string() + ":" + (path ? path : "/usr/bin:/bin")},
                      {"SUNDREL_TEST_ENCODER_PID", pidFile.string()},
                      {"SUNDREL_TEST_ENCODER_DONE", doneFile.string()}});

  CChildProcess cli;
  ASSERT_TRUE(
      cli.Start(CliSandbox::Argv({"join", "--join-mode", "lossy", "-o",
                                  (box / "out" / "mix.mp3").string(), (box / "src").string()}),
                box.environment()));
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!(fs::exists(pidFile) && fs::file_size(pidFile) > 0) &&
         std::chrono::steady_clock::now() < deadline) {
    cli.Poll();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(fs::exists(pidFile)) << cli.Poll();
  pid_t encoder = 0;
  std::ifstream(pidFile) >> encoder;
  ASSERT_GT(encoder, 0);
  ASSERT_EQ(kill(cli.pid(), SIGKILL), 0);
  const ProcessResult result = cli.Finish(std::chrono::seconds(60));
  EXPECT_EQ(result.termSignal, SIGKILL);

  // The encoder goes with the program instead of finishing its file (the stand-in would
  // take a second to write its mark).
  const auto gone = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (ProcessRuns(encoder) && std::chrono::steady_clock::now() < gone)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(ProcessRuns(encoder)) << "the encoder outlived the program";
  EXPECT_FALSE(fs::exists(doneFile)) << "the encoder finished its file after the program died";
  for (const auto& entry : fs::directory_iterator(box / "out"))
    EXPECT_NE(entry.path().filename(), "mix.mp3") << "a partial join under the final name";
}

}  // namespace
}  // namespace sundrel::test
