/*
 * Each worker takes the next unread file under one mutex, reads it unlocked with its own reader,
 * and stores the entry or the exception in that file's slot. The calling thread waits on the same
 * condition variable for each slot in order, moves the entry out and counts it handed, which lets
 * workers take files further ahead. Joiner's destructor sets stop and joins every worker on every
 * exit path.
 */
#include "app/jobs/ordered_file_reads.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

namespace sundrel {

namespace {

constexpr unsigned kMostReadThreads = 4;
constexpr std::size_t kFilesAheadPerWorker = 2;

// What the workers share with the handing thread; everything under `mutex`.
struct ReadState {
  ReadState(std::size_t count, std::size_t ahead) : entries(count), errors(count), ahead(ahead) {}

  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::optional<CListEntry>> entries;
  std::vector<std::exception_ptr> errors;
  // With 4 workers ahead is 8: file 10 may be taken only once 3 files are handed, since 10 < 2 + 8
  // fails.
  const std::size_t ahead;  // how far past the handed files the workers may read
  std::size_t next = 0;     // the next file a worker takes
  std::size_t handed = 0;   // files handed so far
  bool stop = false;
};

void Work(ReadState& state, std::span<const std::filesystem::path> files,
          const FileEntryRead& read) {
  CFileInfoReader reader;
  std::unique_lock lock(state.mutex);
  for (;;) {
    // Sleeps while the read-ahead window is full, and wakes to leave once stopped or once every
    // file is taken.
    state.changed.wait(lock, [&] {
      return state.stop || state.next >= files.size() || state.next < state.handed + state.ahead;
    });
    if (state.stop || state.next >= files.size())
      break;
    const std::size_t index = state.next++;
    // Reads unlocked so that the other workers and the handing thread go on, and catches any
    // exception so that it is rethrown on the calling thread.
    lock.unlock();
    std::optional<CListEntry> entry;
    std::exception_ptr error;
    try {
      entry = read(reader, files[index]);
    } catch (...) {
      error = std::current_exception();
    }
    lock.lock();
    state.entries[index] = std::move(entry);
    state.errors[index] = error;
    state.changed.notify_all();
  }
}

}  // namespace

unsigned FileReadThreads() {
  return std::clamp(std::thread::hardware_concurrency(), 1u, kMostReadThreads);
}

void ReadFilesInOrder(std::span<const std::filesystem::path> files, unsigned threads,
                      CFileInfoReader& ownReader, const OrderedReadCalls& calls) {
  const auto readHere = [&](std::size_t from) {
    for (std::size_t index = from; index < files.size() && calls.goOn(); ++index) {
      calls.turn(files[index]);
      calls.hand(calls.read(ownReader, files[index]));
    }
  };
  const std::size_t workerCount = std::min<std::size_t>(threads, files.size());
  // Fewer than two workers means reading here without threads; with no files the loop does
  // nothing.
  if (workerCount < 2) {
    readHere(0);
    return;
  }

  ReadState state(files.size(), workerCount * kFilesAheadPerWorker);
  std::vector<std::thread> workers;
  workers.reserve(workerCount);
  // However this ends (an exception included), the workers stop and are joined first.
  struct Joiner {
    ReadState& state;
    std::vector<std::thread>& workers;
    ~Joiner() {
      {
        std::lock_guard lock(state.mutex);
        state.stop = true;
      }
      state.changed.notify_all();
      for (std::thread& worker : workers)
        worker.join();
    }
  } joiner{state, workers};
  for (std::size_t i = 0; i < workerCount; ++i) {
    try {
      workers.emplace_back(Work, std::ref(state), files, std::cref(calls.read));
    } catch (const std::system_error&) {
      // The workers already started serve every file, since each one keeps taking the next file.
      break;
    }
  }
  if (workers.empty()) {
    readHere(0);
    return;
  }

  for (std::size_t index = 0; index < files.size(); ++index) {
    // Returning runs the Joiner, which stops the workers; entries read ahead are dropped.
    if (!calls.goOn())
      return;
    calls.turn(files[index]);
    std::optional<CListEntry> entry;
    {
      std::unique_lock lock(state.mutex);
      // Every file a worker takes gets its entry or its error.
      state.changed.wait(lock,
                         [&] { return state.entries[index].has_value() || state.errors[index]; });
      if (state.errors[index])
        std::rethrow_exception(state.errors[index]);
      entry = std::move(state.entries[index]);
      state.entries[index].reset();
      ++state.handed;
    }
    state.changed.notify_all();
    calls.hand(std::move(*entry));
  }
}

}  // namespace sundrel
