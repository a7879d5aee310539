// The amplitude scan decoded in runs of frames side by side: the same levels, verdicts and
// cut marks as one decoder, on every stream kind, and a clean stop when cancelled or paused.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <future>
#include <iostream>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/conversion_task.h"
#include "engine/tasks/frame_runs.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/task_settings.h"
#include "tests/support/fixtures.h"
#include "tests/support/recording_sink.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A task set up the way the cutter leaves it before the scan, running, in its own job.
class ScanTask {
 public:
  // The output format is set equal to the input, read from the stream's reference frame, so the
  // scan neither resamples nor changes channels.
  explicit ScanTask(const fs::path& file) {
    job.events = &sink;
    task.job = &job;
    task.sourcePath = file.string();
    CMPASource source(file.string());
    const CMPAHeader& header = source.GetReferenceFrame().header;
    task.sampleRate = task.outputSampleRate = header.sampleRate;
    task.channels = task.outputChannels = header.IsSingleChannel() ? 1 : 2;
    task.samplesPerFrame = header.samplesPerFrame;
    task.state.store(TaskState::kRunning);
  }

  // Members are destroyed in reverse order, so task goes before job and job before sink. Each
  // pointer set in the constructor outlives its user.
  test::RecordingSink sink;
  CJobContext job;
  CConversionTask task;
};

struct Scanned {
  CAmplitudeScanResult result;
  TaskState state = TaskState::kNotStarted;
};

// A new task for every scan, so no state or counters carry from one scan to the next.
Scanned Scan(const fs::path& file, const CTaskSettings& settings, const CScanRange& range,
             int runs) {
  ScanTask scan(file);
  Scanned out;
  out.result = RunAmplitudeScan(scan.task, settings, range, runs);
  out.state = scan.task.State();
  return out;
}

// Compares bits, not values: == would call NaN unequal to itself and 0 equal to -0. The empty
// check keeps memcmp off a possibly null data pointer.
bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// Tone and digital silence in turns, so that the verdicts change and the marks cut; encoded
// at the bitrates where the bit reservoir reaches furthest back.
std::vector<fs::path> QuietPassageFixtures() {
  const auto wav = [](int rate) {
    return test::MakeWav("turns_" + std::to_string(rate) + ".wav", rate, 2,
                         {"synth", "0.7", "sine", "300-2000", "pad", "0", "0.4", "repeat", "3"});
  };
  return {
      test::MakeEncoded("turns_v9.mp3", wav(44100), "lame", {"-V", "9"}),
      test::MakeEncoded("turns_b32_48k.mp3", wav(48000), "lame", {"-b", "32"}),
      test::MakeEncoded("turns_b8_24k.mp3", wav(24000), "lame", {"-b", "8"}),
      test::MakeEncoded("turns_b8_8k.mp3", wav(8000), "lame", {"-b", "8"}),
      test::MakeEncoded("turns_l2.mp2", wav(32000), "twolame", {"-b", "64"}),
  };
}

// The extension test ignores case. Sorting fixes the order, so failures and the printed summary
// repeat from run to run.
std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (entry.is_regular_file() && (ext == ".mp3" || ext == ".mp2" || ext == ".mp1"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Files the stream layer opens (the cutter scans no other).
bool Opens(const fs::path& file) {
  try {
    CMPASource source(file.string());
    return true;
  } catch (...) {
    return false;
  }
}

// Fixtures and generated streams must split into min(runs, frames) runs; 7 runs over 3 frames must
// give 3. Corpus files may fall back to one decoder. Those are counted and listed, not failed.
TEST(ParallelScan, EveryRunCountGivesTheSingleDecodersLevelsAndMarks) {
  struct Source {
    fs::path file;
    bool mustSplit;  // a clean generated stream: the runs must add up without falling back
  };
  std::vector<Source> sources;
  for (test::Fixture fixture : test::AllFixtures())
    sources.push_back({test::GetFixture(fixture), true});
  for (const fs::path& file : QuietPassageFixtures())
    sources.push_back({file, true});
  for (const fs::path& file : CorpusFiles())
    if (Opens(file))
      sources.push_back({file, false});

  int scans = 0, fellBack = 0;
  std::set<std::string> fellBackFiles;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.file.string());
    CTaskSettings settings;
    settings.stopIfNoCutPoint = false;
    settings.thresholdDb = -30;
    settings.silenceSeconds = 0.2;
    // The whole-file scan gives the level count used to place the section: 1000 levels give the
    // range 250..500, each end at least 1.
    const Scanned whole = Scan(source.file, settings, {}, 1);
    const auto blocks = static_cast<std::int64_t>(whole.result.levels.size());
    ASSERT_EQ(whole.result.runs, 1);

    struct Section {
      const char* what;
      CScanRange range;
      bool delSil;
    };
    const Section sections[] = {
        {"whole file", {}, false},
        {"section, DelSil",
         {std::max<std::int64_t>(1, blocks / 4), std::max<std::int64_t>(1, blocks / 2)},
         true},
    };
    for (const Section& section : sections) {
      SCOPED_TRACE(section.what);
      CTaskSettings sectionSettings = settings;
      sectionSettings.deleteSilence = section.delSil;
      const Scanned serial = Scan(source.file, sectionSettings, section.range, 1);
      for (int runs : {2, 3, 7}) {
        SCOPED_TRACE(runs);
        const Scanned parallel = Scan(source.file, sectionSettings, section.range, runs);
        EXPECT_EQ(parallel.state, serial.state);
        // A decoder error fails the task wherever the analysis stands: no levels to compare.
        if (serial.state == TaskState::kRunning) {
          EXPECT_TRUE(SameBits(parallel.result.levels, serial.result.levels));
          EXPECT_EQ(parallel.result.blockLoud, serial.result.blockLoud);
          EXPECT_EQ(parallel.result.cutMarks, serial.result.cutMarks);
          EXPECT_EQ(parallel.result.silenceBlocks, serial.result.silenceBlocks);
        }
        const auto frames = static_cast<std::int64_t>(serial.result.levels.size());
        ++scans;
        if (parallel.result.runs == 1) {
          ++fellBack;
          fellBackFiles.insert(source.file.filename().string());
        }
        if (source.mustSplit) {
          EXPECT_EQ(serial.state, TaskState::kRunning);
          EXPECT_EQ(parallel.result.runs, std::min<std::int64_t>(runs, frames));
        }
      }
    }
  }
  // A summary on stdout, so fallbacks over the corpus are visible without failing the test.
  std::cout << "[ parallel scan ] " << sources.size() << " files, " << scans << " parallel scans, "
            << fellBack << " fell back to one decoder:";
  for (const std::string& name : fellBackFiles)
    std::cout << ' ' << name;
  std::cout << '\n';
}

// The runs must tile [first, end) in order with no gap. An open end leaves the last run's end at
// -1. A run that seeks to first starts like the single decoder, with no byte offset. Every other
// run seeks at least leadIn frames early. When the first decoder starts at frame 0, seeks fall on
// a multiple of kFilterPhaseFrames and take their offset from the table. Otherwise decoder starts
// stay in phase with the first one. An empty section such as 10..10 gives no runs.
TEST(ParallelScan, RunsCoverTheSectionOnceAndStartTheirDecodersEarlyInPhase) {
  struct Case {
    std::int64_t first, end;
    int runs;
    std::int64_t leadIn;
    bool openEnd;
    std::size_t expectedRuns;
  };
  const Case cases[] = {
      {0, 1000, 2, 11, true, 2}, {0, 1000, 7, 257, false, 7}, {5, 12, 3, 11, false, 3},
      {40, 47, 7, 3, false, 7},  {0, 3, 7, 2, true, 3},       {10, 10, 2, 5, false, 0},
      {0, 1000, 1, 9, true, 1},  {300, 900, 3, 11, true, 3},  {3, 500, 3, 9, false, 3},
  };
  // The table is indexed by seekFrame / kFilterPhaseFrames, and its 30 entries cover every seek
  // frame these cases reach.
  std::vector<std::uint64_t> offsets;  // a made-up byte offset of every 48th frame
  for (std::uint64_t k = 0; k < 30; ++k)
    offsets.push_back(1000 + k * 48 * 417);
  constexpr int kPreframes = 4;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.first) + ".." + std::to_string(c.end) + " in " +
                 std::to_string(c.runs));
    const std::vector<FrameRun> plan =
        PlanFrameRuns(c.first, c.end, c.runs, c.leadIn, c.openEnd, kPreframes, offsets);
    ASSERT_EQ(plan.size(), c.expectedRuns);
    const std::int64_t firstStart = DecoderStartFrame(c.first, kPreframes);
    std::int64_t next = c.first;
    for (std::size_t r = 0; r < plan.size(); ++r) {
      const FrameRun& run = plan[r];
      EXPECT_EQ(run.first, next);
      const bool last = r + 1 == plan.size();
      if (last && c.openEnd) {
        EXPECT_EQ(run.end, -1);
      }
      // An open last run stands for the section's end, so the contiguity check still reaches
      // c.end.
      const std::int64_t end = last && c.openEnd ? c.end : run.end;
      EXPECT_GT(end, run.first);
      next = end;
      if (r == 0 || run.seekFrame == c.first) {
        // Started as the single decoder starts.
        EXPECT_FALSE(run.startOffset);
        EXPECT_EQ(run.seekFrame, c.first);
        continue;
      }
      EXPECT_LE(run.seekFrame, run.first - c.leadIn);
      if (firstStart == 0) {
        ASSERT_TRUE(run.startOffset);
        EXPECT_EQ(run.seekFrame % kFilterPhaseFrames, 0);
        EXPECT_EQ(*run.startOffset,
                  offsets[static_cast<std::size_t>(run.seekFrame / kFilterPhaseFrames)]);
      } else {
        EXPECT_FALSE(run.startOffset);
        EXPECT_EQ((DecoderStartFrame(run.seekFrame, kPreframes) - firstStart) % kFilterPhaseFrames,
                  0);
      }
    }
    if (!plan.empty()) {
      EXPECT_EQ(next, c.end);
    }
  }
  // The reservoir's reach over the smallest frames, plus the frame before and one more.
  EXPECT_EQ(SettlingFrames(MpegLayer::kIII, 1152, 48000, 2),
            11);  // 96-byte frames, 58 bytes of main data
  EXPECT_EQ(SettlingFrames(MpegLayer::kIII, 1152, 44100, 1), 9);   // 104-byte frames, 81 bytes
  EXPECT_EQ(SettlingFrames(MpegLayer::kIII, 576, 24000, 2), 257);  // 24-byte frames, 1 byte
  // The numbers fit a reservoir of 511 bytes for MPEG-1 and 255 for lower rates, divided by the
  // main data per frame and rounded up, plus 2. For example, ceil(511 / 58) + 2 = 11, ceil(511 /
  // 81) + 2 = 9, and 255 / 1 + 2 = 257. Layer II has no reservoir, which leaves just the 2.
  EXPECT_EQ(SettlingFrames(MpegLayer::kII, 1152, 44100, 2), 2);
}

// Threads of this process now.
std::size_t ThreadCount() {
  // Each thread of the process is one entry under /proc/self/task, so this counts on Linux only.
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST(ParallelScan, CancelOrPauseAtAnyMomentStopsCleanly) {
  const fs::path wav = test::MakeWav("long_turns.wav", 44100, 2,
                                     {"synth", "20", "pinknoise", "pad", "0", "4", "repeat", "4"});
  const fs::path file = test::MakeEncoded("long_turns.mp3", wav, "lame", {"-V", "5"});
  CTaskSettings settings;
  settings.stopIfNoCutPoint = false;
  settings.thresholdDb = -30;
  settings.silenceSeconds = 0.5;
  const Scanned reference = Scan(file, settings, {}, 1);
  std::thread([] {}).join();  // a sanitizer's helper thread counts in the baseline
  const std::size_t threadsBefore = ThreadCount();

  struct Moment {
    std::chrono::milliseconds before;  // from the start of the scan
    bool pause;                        // pause first, hold 300 ms, then...
    bool cancel;                       // ...cancel (else resume and let it finish)
  };
  const Moment moments[] = {
      {0ms, false, true},  {3ms, false, true},  {25ms, false, true}, {90ms, false, true},
      {0ms, true, true},   {15ms, true, true},  {60ms, true, true},  {0ms, true, false},
      {20ms, true, false}, {70ms, true, false},
  };
  for (const Moment& moment : moments) {
    SCOPED_TRACE(std::to_string(moment.before.count()) + " ms" + (moment.pause ? ", paused" : "") +
                 (moment.cancel ? ", cancelled" : ", resumed"));
    ScanTask scan(file);
    CAmplitudeScanResult result;
    // The cutter's thread.
    std::promise<void> done;
    std::future<void> ended = done.get_future();
    std::thread cutter([&] {
      // Three runs; RunGuarded wraps the scan as the cutter's thread would.
      scan.task.RunGuarded([&] { result = RunAmplitudeScan(scan.task, settings, {}, 3); });
      done.set_value();
    });
    std::this_thread::sleep_for(moment.before);
    if (moment.pause) {
      scan.job.paused.store(true);
      std::this_thread::sleep_for(150ms);  // every run reaches its next frame and holds
      // The counter is sampled after the first hold and compared after the second. The comparison
      // is skipped if the scan already ended, which would pass without proving anything.
      const std::int64_t held = scan.task.processedSamples.load();
      std::this_thread::sleep_for(150ms);
      if (ended.wait_for(0ms) != std::future_status::ready) {
        EXPECT_EQ(scan.task.processedSamples.load(), held) << "a run went on while paused";
      }
    }
    if (moment.cancel) {
      TaskState running = TaskState::kRunning;
      // Cancelling is moving the state from running to failed. The compare-exchange does this only
      // if the task is still running.
      scan.task.state.compare_exchange_strong(running, TaskState::kFailed);
    }
    // Cleared in every case, so a scan that was paused and then cancelled can also leave its wait.
    scan.job.paused.store(false);
    ASSERT_EQ(ended.wait_for(30s), std::future_status::ready) << "the scan did not stop";
    cutter.join();
    // After the scan returns, every run's thread must have been joined.
    EXPECT_EQ(ThreadCount(), threadsBefore) << "a run's thread is left";
    if (moment.cancel) {
      EXPECT_EQ(scan.task.State(), TaskState::kFailed);
    } else {
      EXPECT_EQ(scan.task.State(), TaskState::kRunning);
      // A paused and resumed scan must match the single-decoder reference bit for bit.
      EXPECT_TRUE(SameBits(result.levels, reference.result.levels));
      EXPECT_EQ(result.cutMarks, reference.result.cutMarks);
      EXPECT_EQ(result.runs, 3);
    }
  }
}

}  // namespace
}  // namespace sundrel
