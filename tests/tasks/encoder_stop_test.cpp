// An encoder child that stops reading or will not end: a write into its full pipe gives up
// when told to, and Stop ends and reaps it however stubborn it is.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "engine/tasks/encoder_process.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/lossy_test_support.h"

namespace sundrel {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(EncoderStop, WriteIntoAFullPipeGivesUpWhenToldTo) {
  test::TempDir dir;
  const auto script = test::WriteScript(dir / "enc", "exec sleep 30");
  CEncoderProcess child;
  ASSERT_TRUE(child.Start(script.string(), {"enc"}));
  const std::string payload(8 * 1024 * 1024, 'z');  // far more than the pipe holds
  int asked = 0;
  const auto start = Clock::now();
  EXPECT_EQ(child.Write(payload.data(), payload.size(), [&] { return ++asked < 3; }), ECANCELED);
  EXPECT_LT(Clock::now() - start, 5s);
  EXPECT_EQ(asked, 3);
  const int status = child.Stop(100ms);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << status;
  EXPECT_FALSE(child.Running());
  EXPECT_TRUE(test::NoChildLeft());
}

TEST(EncoderStop, StopWaitsForAChildThatEndsAndKillsOneThatWillNot) {
  struct Case {
    const char* name;
    const char* script;
    int signal;  // 0: exits by itself
  } cases[] = {
      {"ends at the end of its input", "cat > /dev/null; exit 3", 0},
      {"ignores its end of input", "exec sleep 30", SIGTERM},
      {"ignores SIGTERM too", "trap '' TERM; while :; do sleep 0.05; done", SIGKILL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    const auto script = test::WriteScript(dir / "enc", c.script);
    CEncoderProcess child;
    ASSERT_TRUE(child.Start(script.string(), {"enc"}));
    const auto start = Clock::now();
    const int status = child.Stop(300ms);
    EXPECT_LT(Clock::now() - start, 5s);
    if (c.signal == 0) {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
    } else {
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
    }
    EXPECT_EQ(child.Stop(300ms), -1) << "a reaped child is not stopped twice";
    EXPECT_TRUE(test::NoChildLeft());
  }
}

}  // namespace
}  // namespace sundrel
