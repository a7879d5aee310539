#include "engine/tasks/frame_runs.h"

#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/mpg123_library.h"

namespace sundrel {

namespace {

constexpr auto kTickInterval = std::chrono::milliseconds(100);

using DecoderHandle = Mpg123Handle;

// What one run's thread leaves behind for the check; read after the join.
struct RunRecord {
  bool completed = false;  // ran to its end (or the end of the stream) without trouble
  bool stopped = false;    // keepGoing said stop
  std::int64_t ownSamples = 0;
  std::vector<std::int32_t> head;  // the first samples after the lead-in
  std::vector<std::int32_t> tail;  // the samples past the run's end
};

class RunDecoder {
 public:
  RunDecoder(const FrameRunsSetup& setup, std::size_t index, const FrameRunHooks& hooks,
             const std::atomic<bool>& abandon, RunRecord& record)
      : setup_(setup),
        run_(setup.runs[index]),
        index_(index),
        last_(index + 1 == setup.runs.size()),
        hooks_(hooks),
        abandon_(abandon),
        record_(record) {}

  void Run() {
    DecoderHandle decoder = Open();
    if (!decoder)
      return;
    const std::int64_t block = static_cast<std::int64_t>(setup_.samplesPerFrame) * setup_.channels;
    skip_ = (run_.first - run_.seekFrame) * block;
    own_ = run_.end < 0 ? -1 : (run_.end - run_.first) * block;
    tailWanted_ = last_ ? 0 : static_cast<std::int64_t>(setup_.checkFrames) * block;
    headWanted_ = index_ == 0 ? 0 : static_cast<std::int64_t>(setup_.checkFrames) * block;

    while (true) {
      if (abandon_.load(std::memory_order_relaxed) || (hooks_.keepGoing && !hooks_.keepGoing())) {
        record_.stopped = true;
        return;
      }
      if (Satisfied())
        break;
      off_t frameNumber = 0;
      unsigned char* audio = nullptr;
      std::size_t bytes = 0;
      const int result = mpg123_decode_frame(decoder.get(), &frameNumber, &audio, &bytes);
      if (result == MPG123_NEW_FORMAT)
        continue;
      if (audio && bytes > 0) {
        // The decoder wrote these bytes as 32-bit samples into its aligned output buffer.
        Take(std::span(reinterpret_cast<const std::int32_t*>(audio), bytes / sizeof(std::int32_t)));
      }
      if (result == MPG123_OK)
        continue;
      if (result != MPG123_DONE)
        return;  // a decoder error: not completed
      break;
    }
    record_.completed = true;
  }

 private:
  DecoderHandle Open() {
    EnsureMpg123Initialized();
    int error = MPG123_OK;
    DecoderHandle handle(mpg123_new(nullptr, &error));
    if (!handle || !ConfigureScanDecoder(handle.get(), setup_.sampleRate, setup_.channels,
                                         MPG123_ENC_SIGNED_32))
      return nullptr;
    if (run_.startOffset)
      return OpenBufferedFile(handle.get(), setup_.path, *run_.startOffset) == MPG123_OK
                 ? std::move(handle)
                 : nullptr;
    if (OpenBufferedFile(handle.get(), setup_.path) != MPG123_OK)
      return nullptr;
    // A seek as a single decoder of the section makes it: none for frame 0.
    if (run_.seekFrame > 0 &&
        mpg123_seek(handle.get(), static_cast<off_t>(run_.seekFrame * setup_.samplesPerFrame),
                    SEEK_SET) < 0)
      return nullptr;
    return handle;
  }

  bool Satisfied() const {
    if (own_ < 0 || record_.ownSamples < own_)
      return false;
    return static_cast<std::int64_t>(record_.tail.size()) >= tailWanted_ &&
           static_cast<std::int64_t>(record_.head.size()) >= headWanted_;
  }

  void Take(std::span<const std::int32_t> samples) {
    const auto skipped = static_cast<std::size_t>(
        std::min<std::int64_t>(skip_, static_cast<std::int64_t>(samples.size())));
    skip_ -= static_cast<std::int64_t>(skipped);
    samples = samples.subspan(skipped);
    if (samples.empty())
      return;
    // The head is taken from everything after the lead-in, the run's own samples and its tail.
    const auto headRoom = static_cast<std::size_t>(
        std::max<std::int64_t>(0, headWanted_ - static_cast<std::int64_t>(record_.head.size())));
    const std::size_t toHead = std::min(headRoom, samples.size());
    record_.head.insert(record_.head.end(), samples.begin(),
                        samples.begin() + static_cast<std::ptrdiff_t>(toHead));

    std::size_t toOwn = samples.size();
    if (own_ >= 0)
      toOwn = static_cast<std::size_t>(std::min<std::int64_t>(
          own_ - record_.ownSamples, static_cast<std::int64_t>(samples.size())));
    if (toOwn > 0) {
      if (hooks_.samples)
        hooks_.samples(index_, samples.first(toOwn));
      record_.ownSamples += static_cast<std::int64_t>(toOwn);
    }
    const std::span<const std::int32_t> rest = samples.subspan(toOwn);
    const auto tailRoom = static_cast<std::size_t>(
        std::max<std::int64_t>(0, tailWanted_ - static_cast<std::int64_t>(record_.tail.size())));
    const std::size_t toTail = std::min(tailRoom, rest.size());
    record_.tail.insert(record_.tail.end(), rest.begin(),
                        rest.begin() + static_cast<std::ptrdiff_t>(toTail));
  }

  const FrameRunsSetup& setup_;
  const FrameRun& run_;
  const std::size_t index_;
  const bool last_;
  const FrameRunHooks& hooks_;
  const std::atomic<bool>& abandon_;
  RunRecord& record_;
  std::int64_t skip_ = 0;
  std::int64_t own_ = 0;
  std::int64_t tailWanted_ = 0;
  std::int64_t headWanted_ = 0;
};

FrameRunsOutcome Judge(const FrameRunsSetup& setup, const std::vector<RunRecord>& records) {
  for (const RunRecord& record : records)
    if (record.stopped)
      return FrameRunsOutcome::kStopped;
  const std::int64_t block = static_cast<std::int64_t>(setup.samplesPerFrame) * setup.channels;
  for (std::size_t r = 0; r < records.size(); ++r) {
    if (!records[r].completed)
      return FrameRunsOutcome::kMismatch;
    if (r + 1 == records.size())
      break;
    const FrameRun& run = setup.runs[r];
    if (records[r].ownSamples != (run.end - run.first) * block)
      return FrameRunsOutcome::kMismatch;
    // The frames past this run's end, as this run's decoder and as the next run's settled
    // decoder saw them: the same frames, so the same samples.
    if (records[r].tail != records[r + 1].head)
      return FrameRunsOutcome::kMismatch;
  }
  return FrameRunsOutcome::kMatched;
}

}  // namespace

std::int64_t SettlingFrames(MpegLayer layer, int samplesPerFrame, int sampleRate, int channels) {
  // A Layer I frame (384 samples) is shorter than the synthesis filter's 512-sample memory.
  if (layer != MpegLayer::kIII)
    return 2;
  if (sampleRate <= 0)
    return 300;  // more than any rate below needs
  const bool mpeg1 = samplesPerFrame == 1152;
  const int reservoir = mpeg1 ? 511 : 255;
  const int smallestBitrate = mpeg1 ? 32000 : 8000;
  const int frameBytes = samplesPerFrame / 8 * smallestBitrate / sampleRate;
  const int sideInfo = mpeg1 ? (channels == 1 ? 17 : 32) : (channels == 1 ? 9 : 17);
  const int mainData = std::max(1, frameBytes - 4 - 2 - sideInfo);
  return (reservoir + mainData - 1) / mainData + 2;
}

int DecoderPreframes(MpegLayer layer) {
  EnsureMpg123Initialized();
  long preframes = 4;
  double unused = 0;
  if (mpg123_handle* handle = mpg123_new(nullptr, nullptr)) {
    mpg123_getparam(handle, MPG123_PREFRAMES, &preframes, &unused);
    mpg123_delete(handle);
  }
  // libmpg123 decodes at least one frame ahead for Layer III and at most two for Layer I/II.
  if (layer == MpegLayer::kIII)
    return static_cast<int>(std::max<long>(preframes, 1));
  return static_cast<int>(std::clamp<long>(preframes, 0, 2));
}

std::int64_t DecoderStartFrame(std::int64_t seekFrame, int preframes) {
  return std::max<std::int64_t>(0, seekFrame - preframes);
}

std::vector<FrameRun> PlanFrameRuns(std::int64_t first, std::int64_t end, int runs,
                                    std::int64_t leadIn, bool openEnd, int preframes,
                                    const std::vector<std::uint64_t>& startOffsets) {
  std::vector<FrameRun> plan;
  const std::int64_t frames = end - first;
  if (frames <= 0 || runs < 1)
    return plan;
  const std::int64_t count = std::min<std::int64_t>(runs, frames);
  const std::int64_t firstStart = DecoderStartFrame(first, preframes);
  for (std::int64_t r = 0; r < count; ++r) {
    FrameRun run;
    run.first = first + frames * r / count;
    run.end = first + frames * (r + 1) / count;
    run.seekFrame = first;
    const std::int64_t wanted = run.first - leadIn;
    if (r > 0 && firstStart == 0) {
      // The first run decodes from the file's start: so does this one, from a later frame.
      const std::int64_t k = std::max<std::int64_t>(0, wanted) / kFilterPhaseFrames;
      if (k > 0 && static_cast<std::size_t>(k) < startOffsets.size()) {
        run.seekFrame = k * kFilterPhaseFrames;
        run.startOffset = startOffsets[static_cast<std::size_t>(k)];
      }
    } else if (r > 0) {
      // The first run seeks: so does this one, to where its decoder's start is in phase.
      const std::int64_t offPhase =
          ((DecoderStartFrame(wanted, preframes) - firstStart) % kFilterPhaseFrames +
           kFilterPhaseFrames) %
          kFilterPhaseFrames;
      run.seekFrame = wanted - offPhase;
      if (run.seekFrame <= preframes)
        run.seekFrame = first;
    }
    plan.push_back(run);
  }
  if (openEnd)
    plan.back().end = -1;
  return plan;
}

FrameRunsOutcome DecodeFrameRuns(const FrameRunsSetup& setup, const FrameRunHooks& hooks) {
  if (setup.runs.empty())
    return FrameRunsOutcome::kMismatch;
  std::vector<RunRecord> records(setup.runs.size());
  std::vector<std::thread> threads(setup.runs.size());
  std::atomic<bool> abandon{false};
  std::mutex lock;
  std::condition_variable ended;
  std::size_t endedCount = 0;

  // Every thread started here is joined before this function is left, a throw included;
  // runs still decoding then are told to give up first.
  struct JoinAll {
    std::vector<std::thread>& threads;
    std::atomic<bool>& abandon;
    ~JoinAll() {
      abandon.store(true, std::memory_order_relaxed);
      for (std::thread& thread : threads)
        if (thread.joinable())
          thread.join();
    }
  } joinAll{threads, abandon};

  std::size_t started = 0;
  for (std::size_t r = 0; r < setup.runs.size(); ++r) {
    auto work = [&, r] {
      // Counted as ended however the run ends, a throw included.
      struct CountEnd {
        std::mutex& lock;
        std::condition_variable& ended;
        std::size_t& endedCount;
        ~CountEnd() {
          std::lock_guard guard(lock);
          ++endedCount;
          ended.notify_all();
        }
      } countEnd{lock, ended, endedCount};
      RunDecoder(setup, r, hooks, abandon, records[r]).Run();
    };
    if (hooks.startThread)
      hooks.startThread(threads[r], work);
    else
      threads[r] = std::thread(work);
    ++started;
  }

  {
    std::unique_lock guard(lock);
    while (endedCount < started) {
      ended.wait_for(guard, kTickInterval);
      if (hooks.tick && endedCount < started) {
        guard.unlock();
        hooks.tick();
        guard.lock();
      }
    }
  }
  for (std::thread& thread : threads)
    thread.join();
  return Judge(setup, records);
}

}  // namespace sundrel
