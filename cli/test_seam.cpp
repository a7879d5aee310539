#include "cli/test_seam.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "engine/tasks/output_write_hook.h"

namespace sundrel::cli {

namespace {

constexpr const char* kVariable = "SUNDREL_TEST_SIGNAL_AFTER_WRITES";

long gWritesBeforeSignal = 0;
int gSignal = SIGKILL;
std::atomic<long> gWrites{0};
std::atomic<bool> gCancelled{false};
// Longest hold after a handled signal: a job that is never cancelled goes on after it.
constexpr auto kLongestHold = std::chrono::seconds(10);

void CountWrite() {
  // Raised once, by the write that reaches the count, to the whole process.
  if (gWrites.fetch_add(1) + 1 != gWritesBeforeSignal)
    return;
  kill(getpid(), gSignal);
  const auto end = std::chrono::steady_clock::now() + kLongestHold;
  while (!gCancelled.load() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace

void InstallTestSeam() {
  const char* value = std::getenv(kVariable);
  if (!value || *value == '\0')
    return;
  char* end = nullptr;
  const long count = std::strtol(value, &end, 10);
  if (count <= 0)
    return;
  if (*end == ':')
    gSignal = static_cast<int>(std::strtol(end + 1, nullptr, 10));
  gWritesBeforeSignal = count;
  SetOutputWriteObserver(&CountWrite);
}

void NoteJobCancelled() {
  gCancelled.store(true);
}

}  // namespace sundrel::cli
