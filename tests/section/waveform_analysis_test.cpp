// The waveform overview against the decoder and against the amplitude cut job itself.
#include "app/section/waveform_analysis.h"

#include <gtest/gtest.h>
#include <mpg123.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/cut_plan.h"
#include "engine/tasks/frame_stepper.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/source_facts.h"
#include "tests/support/damaged_copies.h"
#include "tests/support/fixtures.h"
#include "tests/tasks/cut_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// 3 s of a tone, 2 s of digital silence, 3 s of the tone.
fs::path ToneSilenceTone() {
  const fs::path wav = test::MakeWav(
      "tone_silence_tone.wav", 44100, 2,
      {"synth", "3", "sine", "440", "pad", "0", "2", "repeat", "1", "trim", "0", "8"});
  return test::MakeEncoded("tone_silence_tone.mp3", wav, "lame", {"-b", "128"});
}

// The album of the amplitude cut tests: quiet runs of 2.5 s, 5.5 s, 5.5 s and 3 s.
fs::path Album() {
  const fs::path wav = test::MakeWav(
      "album.wav", 44100, 2, {"synth", "4", "sine", "440", "pad", "2.5", "3", "repeat", "2"});
  return test::MakeEncoded("album.mp3", wav, "lame", {"-b", "128"});
}

// Every sample as the scan decodes it (the info frame as a frame), per channel the largest
// magnitude of both channels, full scale 1.
std::vector<float> ScanDecodeMagnitudes(const fs::path& file) {
  EnsureMpg123Initialized();
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  std::vector<float> magnitudes;
  if (ConfigureScanDecoder(handle, 44100, 2, MPG123_ENC_SIGNED_32) &&
      mpg123_open(handle, file.c_str()) == MPG123_OK) {
    std::vector<std::int32_t> block(4608);
    std::size_t bytes = 0;
    int result = MPG123_OK;
    do {
      result = mpg123_read(handle, reinterpret_cast<unsigned char*>(block.data()),
                           block.size() * sizeof(std::int32_t), &bytes);
      for (std::size_t i = 0; i + 1 < bytes / sizeof(std::int32_t); i += 2)
        magnitudes.push_back(
            static_cast<float>(std::max(std::abs(static_cast<double>(block[i])),
                                        std::abs(static_cast<double>(block[i + 1]))) /
                               2147483648.0));
    } while (result == MPG123_OK || result == MPG123_NEW_FORMAT);
  }
  mpg123_close(handle);
  mpg123_delete(handle);
  return magnitudes;
}

WaveformRequest RequestFor(const fs::path& file, std::uint64_t length) {
  WaveformRequest request;
  request.path = file.string();
  request.sampleRate = 44100;
  request.channels = 2;
  request.lengthSamples = length;
  request.settings.cutMode = kCutByAmplitude;
  return request;
}

TEST(WaveformAnalysis, EnvelopeShowsTheSilenceWhereItIsWithinOneColumn) {
  const fs::path file = ToneSilenceTone();
  const std::vector<float> magnitudes = ScanDecodeMagnitudes(file);
  ASSERT_GT(magnitudes.size(), 8u * 44100);
  const auto length = static_cast<std::uint64_t>(magnitudes.size());

  // The decoder's quiet stretch: the longest run below 1 % of full scale.
  std::uint64_t quietStart = 0, quietEnd = 0;
  for (std::uint64_t i = 0; i < length;) {
    std::uint64_t j = i;
    while (j < length && magnitudes[j] < 0.01f)
      ++j;
    if (j - i > quietEnd - quietStart) {
      quietStart = i;
      quietEnd = j;
    }
    i = j + 1;
  }
  EXPECT_NEAR(static_cast<double>(quietStart) / 44100, 3.0, 0.1);
  EXPECT_NEAR(static_cast<double>(quietEnd - quietStart) / 44100, 2.0, 0.1);

  std::vector<PeakBucket> buckets;
  WaveformRequest request = RequestFor(file, length);
  const WaveformVerdicts verdicts = CWaveformAnalysis::RunNow(request, &buckets);
  ASSERT_TRUE(verdicts.error.empty()) << verdicts.error;
  const std::uint64_t perBucket = (length + request.bucketCount - 1) / request.bucketCount;
  EXPECT_EQ(buckets.size(), (length + perBucket - 1) / perBucket);

  for (int width : {200, 640, 1000}) {
    SCOPED_TRACE(width);
    const std::vector<PeakBucket> columns = EnvelopeColumns(buckets, perBucket, length, width);
    // The longest stretch of quiet columns (the info frame and the encoder's delay make a
    // short one at the start).
    int bestFirst = -1, bestLast = -2;
    for (int c = 0; c < width;) {
      int e = c;
      while (e < width && std::max(-columns[static_cast<std::size_t>(e)].min,
                                   columns[static_cast<std::size_t>(e)].max) < 0.01f)
        ++e;
      if (e - c > bestLast - bestFirst + 1) {
        bestFirst = c;
        bestLast = e - 1;
      }
      c = e + 1;
    }
    for (const PeakBucket& column : columns)
      ASSERT_LE(column.min, column.max) << "a column left empty";
    ASSERT_GE(bestFirst, 0);
    const double firstInside = std::ceil(static_cast<double>(quietStart) * width / length);
    const double lastInside = std::floor(static_cast<double>(quietEnd) * width / length) - 1;
    EXPECT_LE(std::abs(bestFirst - firstInside), 1.0);
    EXPECT_LE(std::abs(bestLast - lastInside), 1.0);
  }
}

// Byte offset of every frame the cutter's walk meets, from the first audio frame on.
std::vector<std::uint64_t> WalkOffsets(const fs::path& file) {
  CMPASource source(file.string());
  const CSourceFacts facts = GatherSourceFacts(source);
  CFrameStepper stepper(source);
  std::vector<std::uint64_t> offsets;
  for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
       frame = stepper.LocateNext(*frame))
    offsets.push_back(frame->offset);
  return offsets;
}

TEST(WaveformAnalysis, ShadingAndCutMarkersAreWhatTheAmplitudeCutJobDoes) {
  const fs::path file = Album();
  const std::vector<std::uint64_t> walk = WalkOffsets(file);
  const std::uint64_t length = (walk.size() + 1) * 1152;  // the info frame counts as one
  for (bool deleteSilence : {false, true}) {
    SCOPED_TRACE(deleteSilence ? "DelSil" : "keep silence");
    test::TempDir dir;
    test::CutSetup setup(file, (dir.path() / "piece [Section Number].mp3").string());
    setup.amplitudeMode = true;
    setup.settings.cutMode = kCutByAmplitude;
    setup.settings.deleteSilence = deleteSilence;
    test::CutRun run(setup);
    run.Run();
    run.ExpectEnded(true);

    WaveformRequest request = RequestFor(file, length);
    request.settings = setup.settings;
    const WaveformVerdicts verdicts = CWaveformAnalysis::RunNow(request);
    ASSERT_TRUE(verdicts.error.empty()) << verdicts.error;

    // The same verdict for every block, block 0 being the first audio frame.
    EXPECT_EQ(verdicts.blockLoud, run.scan.blockLoud);
    EXPECT_EQ(verdicts.firstBlockSample, 1152);
    EXPECT_EQ(verdicts.samplesPerBlock, 1152);

    // Shaded: the scan's quiet runs that last "Dur".
    std::vector<SectionSpan> runs;
    const auto& loud = run.scan.blockLoud;
    for (std::size_t b = 0; b < loud.size();) {
      std::size_t e = b;
      while (e < loud.size() && !loud[e])
        ++e;
      if (e - b >= static_cast<std::size_t>(run.scan.silenceBlocks) && e > b)
        runs.push_back({(1 + b) * 1152, (e - b) * 1152});
      b = e == b ? b + 1 : e;
    }
    EXPECT_EQ(runs.size(), 4u);
    EXPECT_EQ(verdicts.quietPassages, runs);

    // Markers: the first frame of every piece the job wrote.
    const test::SourceLayout layout(file);
    const auto audio = layout.Audio();
    std::vector<SectionSpan> written;
    std::size_t searchFrom = 0;
    for (const auto& output : run.task.writtenFiles) {
      const auto parts =
          test::SplitPiece(output, layout, setup.settings, layout.facts.firstFrame->frameLength);
      const auto at = std::search(audio.begin() + static_cast<std::ptrdiff_t>(searchFrom),
                                  audio.end(), parts.audio.begin(), parts.audio.end());
      ASSERT_NE(at, audio.end());
      const std::uint64_t offset =
          layout.facts.firstAudioFrame->offset + static_cast<std::uint64_t>(at - audio.begin());
      const auto frame = std::find(walk.begin(), walk.end(), offset);
      ASSERT_NE(frame, walk.end()) << "a piece begins inside a frame";
      const auto end = std::find(walk.begin(), walk.end(), offset + parts.audio.size());
      const auto first = static_cast<std::uint64_t>(frame - walk.begin());
      const auto frames = static_cast<std::uint64_t>((end - walk.begin())) - first;
      written.push_back({(1 + first) * 1152, frames * 1152});
      searchFrom = static_cast<std::size_t>(at - audio.begin()) + parts.audio.size();
    }
    EXPECT_EQ(written.size(), 3u);
    EXPECT_EQ(verdicts.pieces, written);
  }
}

bool SameBits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0);
}

// The block levels under the markers are the cut job's own, wherever the section starts: a
// cue track that begins inside a frame, on a frame, after a VBR information frame or not.
TEST(WaveformAnalysis, BlockLevelsAreTheCutJobsScanLevels) {
  struct Source {
    fs::path file;
    int rate, channels, spf;
  };
  const Source sources[] = {
      {Album(), 44100, 2, 1152},
      {test::GetFixture(test::Fixture::kMpeg1L3VbrStereo), 44100, 2, 1152},
      {test::GetFixture(test::Fixture::kMpeg1L3Cbr128NoTag), 44100, 2, 1152},
      {test::GetFixture(test::Fixture::kMpeg2L3VbrStereo), 24000, 2, 576},
      {test::GetFixture(test::Fixture::kMpeg25L3Cbr32Mono), 11025, 1, 576},
  };
  struct Section {
    const char* what;
    std::int64_t startFrames;  // per channel, in frames (fractions start inside a frame)
    double lengthFrames;       // 0: the whole file
    double startFraction;
  };
  const Section sections[] = {
      {"whole file", 0, 0, 0},
      {"track on a frame", 37, 61, 0},
      {"track inside a frame", 52, 70.3, 0.3},
      {"track rounded up", 9, 40, 0.8},
  };
  for (const Source& source : sources) {
    for (const Section& section : sections) {
      SCOPED_TRACE(source.file.filename().string() + ", " + section.what);
      const auto start = static_cast<std::int64_t>(
          (static_cast<double>(section.startFrames) + section.startFraction) * source.spf);
      const auto length = static_cast<std::int64_t>(section.lengthFrames * source.spf);
      test::TempDir dir;
      test::CutSetup setup(source.file, (dir.path() / "piece [Section Number].mp3").string());
      setup.amplitudeMode = true;
      setup.settings.cutMode = kCutByAmplitude;
      setup.settings.stopIfNoCutPoint = false;
      setup.settings.thresholdDb = -20;
      setup.settings.silenceSeconds = 0.3;
      setup.startSample = start * source.channels;
      setup.lengthSamples = length * source.channels;
      test::CutRun run(setup);
      run.Run();
      ASSERT_FALSE(run.scan.levels.empty());

      WaveformRequest request = RequestFor(source.file, 0);
      request.sampleRate = source.rate;
      request.channels = source.channels;
      request.settings = setup.settings;
      if (length > 0) {
        request.isCueTrack = true;
        request.trackStartSample = static_cast<std::uint64_t>(setup.startSample);
        request.lengthSamples = static_cast<std::uint64_t>(length);
      } else {
        request.lengthSamples = WalkOffsets(source.file).size() * source.spf;
      }
      std::vector<float> scanDb;
      for (const float level : run.scan.levels)
        scanDb.push_back(10.0f * level);
      for (int runs : {1, 3}) {
        SCOPED_TRACE(runs);
        request.runs = runs;
        const WaveformVerdicts verdicts = CWaveformAnalysis::RunNow(request);
        ASSERT_TRUE(verdicts.error.empty()) << verdicts.error;
        EXPECT_TRUE(SameBits(verdicts.blockDb, scanDb))
            << verdicts.blockDb.size() << " levels against the scan's " << scanDb.size();
        EXPECT_EQ(verdicts.blockLoud, run.scan.blockLoud);
      }
    }
  }
}

// The worker's updates, taken as the wake callback asks (out of order with several runs, a
// restart when the runs fall back to one decoder), until the verdicts are there.
struct Delivered {
  std::vector<PeakBucket> envelope;  // merged as a view merges it
  std::optional<WaveformVerdicts> verdicts;
  int restarts = 0;
  int takes = 0;
};

Delivered RunWorker(const WaveformRequest& request) {
  std::mutex lock;
  std::condition_variable woken;
  int wakes = 0;
  CWaveformAnalysis analysis(request, [&] {
    std::lock_guard guard(lock);
    ++wakes;
    woken.notify_all();
  });
  Delivered delivered;
  delivered.envelope.assign(analysis.BucketCount(), PeakBucket{1.0f, -1.0f});
  analysis.Start();
  while (!delivered.verdicts) {
    {
      std::unique_lock guard(lock);
      if (!woken.wait_for(guard, std::chrono::seconds(60), [&] { return wakes > 0; })) {
        ADD_FAILURE() << "no wake";
        return delivered;
      }
      wakes = 0;
    }
    // The verdicts first: every update is in before them.
    delivered.verdicts = analysis.TakeVerdicts();
    const WaveformBuckets taken = analysis.TakeBuckets();
    delivered.restarts += taken.restart ? 1 : 0;
    ++delivered.takes;
    MergeBuckets(delivered.envelope, taken);
  }
  return delivered;
}

std::vector<fs::path> CorpusFiles() {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(test::CorpusDir())) {
    std::string ext = entry.path().extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    // The conformance streams (.bit) hold the only Layer I stream long enough to split.
    if (entry.is_regular_file() &&
        (ext == ".mp3" || ext == ".mp2" || ext == ".mp1" || ext == ".bit"))
      files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A file's format as the list row gives it, and the frames its decoder sees; nothing when
// the stream layer does not open it (the section editor is never opened on such a file).
struct FileFormat {
  int rate = 0, channels = 0, spf = 0;
  std::int64_t frames = 0;  // the walk's frames, a VBR frame included
};

std::optional<FileFormat> FormatOf(const fs::path& file) {
  try {
    CMPASource source(file.string());
    const CMPAHeader& header = source.GetReferenceFrame().header;
    const CSourceFacts facts = GatherSourceFacts(source);
    if (!facts.firstAudioFrame)
      return std::nullopt;
    FileFormat format{header.sampleRate, header.IsSingleChannel() ? 1 : 2, header.samplesPerFrame,
                      facts.HasVBRFrame() ? 1 : 0};
    CFrameStepper stepper(source);
    for (std::optional<CMPAFrameRef> frame = facts.firstAudioFrame; frame;
         frame = stepper.LocateNext(*frame))
      ++format.frames;
    return format;
  } catch (...) {
    return std::nullopt;
  }
}

bool SameEnvelope(const std::vector<PeakBucket>& a, const std::vector<PeakBucket>& b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](const PeakBucket& x, const PeakBucket& y) {
           return std::memcmp(&x, &y, sizeof(PeakBucket)) == 0;
         });
}

// Defined below: the worker's deliveries merged as a view merges them.
struct Delivered;
Delivered RunWorker(const WaveformRequest& request);

TEST(WaveformAnalysis, EveryRunCountGivesTheSingleDecodersEnvelopeAndVerdicts) {
  struct Source {
    fs::path file;
    bool mustSplit;  // a clean generated stream: the runs must add up without falling back
  };
  std::vector<Source> sources;
  for (test::Fixture fixture : test::AllFixtures())
    sources.push_back({test::GetFixture(fixture), true});
  sources.push_back({Album(), true});
  for (const fs::path& file : CorpusFiles())
    sources.push_back({file, false});

  int analyses = 0, fellBack = 0, restarted = 0;
  for (const Source& source : sources) {
    SCOPED_TRACE(source.file.string());
    const std::optional<FileFormat> format = FormatOf(source.file);
    if (!format) {
      ASSERT_FALSE(source.mustSplit);
      continue;
    }
    WaveformRequest whole = RequestFor(source.file, format->frames * format->spf);
    whole.sampleRate = format->rate;
    whole.channels = format->channels;
    whole.settings.thresholdDb = -30;
    whole.settings.silenceSeconds = 0.2;
    whole.bucketCount = 997;  // buckets that straddle frames and runs
    // A cue track from inside a frame a quarter in, half the file long.
    WaveformRequest track = whole;
    track.isCueTrack = true;
    track.trackStartSample = static_cast<std::uint64_t>(
        (format->frames / 4 * format->spf + format->spf * 2 / 5) * format->channels);
    track.lengthSamples = static_cast<std::uint64_t>(format->frames / 2 * format->spf);
    const std::pair<const char*, WaveformRequest> requests[] = {{"whole file", whole},
                                                                {"cue track", track}};
    for (const auto& [what, request] : requests) {
      SCOPED_TRACE(what);
      if (request.lengthSamples == 0)
        continue;
      WaveformRequest serialRequest = request;
      serialRequest.runs = 1;
      std::vector<PeakBucket> serialBuckets;
      const WaveformVerdicts serial = CWaveformAnalysis::RunNow(serialRequest, &serialBuckets);
      ASSERT_EQ(serial.runs, 1);
      if (source.mustSplit) {
        ASSERT_TRUE(serial.error.empty()) << serial.error;
        ASSERT_GE(serial.blockDb.size(), 7u);
      }
      for (int runs : {2, 3, 7}) {
        SCOPED_TRACE(runs);
        WaveformRequest parallelRequest = request;
        parallelRequest.runs = runs;
        std::vector<PeakBucket> buckets;
        const WaveformVerdicts parallel = CWaveformAnalysis::RunNow(parallelRequest, &buckets);
        EXPECT_TRUE(SameEnvelope(buckets, serialBuckets));
        EXPECT_EQ(parallel.error, serial.error);
        EXPECT_EQ(parallel.firstBlockSample, serial.firstBlockSample);
        EXPECT_TRUE(SameBits(parallel.blockDb, serial.blockDb));
        EXPECT_EQ(parallel.blockLoud, serial.blockLoud);
        EXPECT_EQ(parallel.quietPassages, serial.quietPassages);
        EXPECT_EQ(parallel.pieces, serial.pieces);
        ++analyses;
        fellBack += parallel.runs == 1 ? 1 : 0;
        if (source.mustSplit) {
          EXPECT_EQ(parallel.runs, runs);
        }
        if (runs == 3) {
          // The worker's updates as they come (a restart where the runs fell back), merged.
          const Delivered delivered = RunWorker(parallelRequest);
          ASSERT_TRUE(delivered.verdicts);
          EXPECT_TRUE(SameEnvelope(delivered.envelope, serialBuckets));
          EXPECT_TRUE(SameBits(delivered.verdicts->blockDb, serial.blockDb));
          restarted += delivered.restarts > 0 ? 1 : 0;
        }
      }
    }
  }
  // Damaged corpus files (a stream cut short, a tag inside the audio) make the runs fall
  // back: the worker's consumer then starts over.
  EXPECT_GT(restarted, 0);
  std::cout << "[ waveform runs ] " << sources.size() << " files, " << analyses
            << " analyses in runs, " << fellBack << " fell back to one decoder, " << restarted
            << " workers restarted\n";
}

// Threads of this process now.
std::size_t ThreadCount() {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
    ++count;
  return count;
}

TEST(WaveformAnalysis, GarbageInsideAQuietPassageLeavesTheOverviewAsItWas) {
  // 20 KiB of random bytes between two frames in the middle of the album's first 5.5 s
  // passage: a decoder that reads them as frames draws a burst of noise there.
  const fs::path clean = Album();
  test::TempDir dir;
  const fs::path damaged = dir / "damaged.mp3";
  test::WriteWithJunkBeforeFrame(clean, static_cast<int>(9.25 * 44100 / 1152), 20480, damaged);
  ASSERT_FALSE(HasFatalFailure());

  const std::uint64_t length = 28 * 44100;
  for (const int runs : {1, 2}) {
    SCOPED_TRACE(runs);
    std::vector<PeakBucket> expectedBuckets;
    std::vector<PeakBucket> buckets;
    WaveformRequest request = RequestFor(clean, length);
    request.runs = runs;
    const WaveformVerdicts expected = CWaveformAnalysis::RunNow(request, &expectedBuckets);
    request.path = damaged.string();
    const WaveformVerdicts got = CWaveformAnalysis::RunNow(request, &buckets);
    EXPECT_EQ(got.error, "");
    EXPECT_EQ(got.blockLoud, expected.blockLoud);
    EXPECT_EQ(got.quietPassages, expected.quietPassages);
    EXPECT_EQ(got.pieces, expected.pieces);
    ASSERT_EQ(buckets.size(), expectedBuckets.size());
    for (std::size_t i = 0; i < buckets.size(); ++i) {
      ASSERT_EQ(buckets[i].min, expectedBuckets[i].min) << i;
      ASSERT_EQ(buckets[i].max, expectedBuckets[i].max) << i;
    }
  }
}

TEST(WaveformAnalysis, StopAtAnyMomentJoinsEveryRun) {
  const fs::path wav = test::MakeWav("waveform_long.wav", 44100, 2,
                                     {"synth", "20", "pinknoise", "pad", "0", "4", "repeat", "3"});
  const fs::path file = test::MakeEncoded("waveform_long.mp3", wav, "lame", {"-V", "5"});
  std::thread([] {}).join();  // a sanitizer's helper thread counts in the baseline
  const std::size_t threadsBefore = ThreadCount();
  for (int ms : {0, 2, 10, 40, 120}) {
    SCOPED_TRACE(std::to_string(ms) + " ms");
    std::atomic<int> wakes{0};
    WaveformRequest request = RequestFor(file, 96 * 44100);
    request.runs = 3;
    CWaveformAnalysis analysis(request, [&] { ++wakes; });
    analysis.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    analysis.Stop();
    EXPECT_EQ(ThreadCount(), threadsBefore) << "a run or the worker outlived Stop";
    const int wakesAtStop = wakes.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(wakes.load(), wakesAtStop) << "woken after Stop";
    // Stopped before the end: no verdicts of a half-decoded file.
    const std::optional<WaveformVerdicts> verdicts = analysis.TakeVerdicts();
    if (verdicts && verdicts->error.empty() && verdicts->samplesPerBlock > 0) {
      EXPECT_EQ(verdicts->runs, 3);
      EXPECT_GE(verdicts->blockDb.size(), 96u * 44100 / 1152 - 2);
    }
  }
}

TEST(WaveformAnalysis, WorkerDeliversTheSameEnvelopeAsItArrives) {
  const fs::path file = ToneSilenceTone();
  const std::uint64_t length = 8 * 44100 + 3000;
  WaveformRequest serial = RequestFor(file, length);
  serial.runs = 1;
  std::vector<PeakBucket> expected;
  const WaveformVerdicts direct = CWaveformAnalysis::RunNow(serial, &expected);

  for (int runs : {1, 3}) {
    SCOPED_TRACE(runs);
    WaveformRequest request = RequestFor(file, length);
    request.runs = runs;
    const Delivered delivered = RunWorker(request);
    ASSERT_TRUE(delivered.verdicts);
    EXPECT_EQ(delivered.verdicts->runs, runs);
    EXPECT_EQ(delivered.restarts, 0);
    ASSERT_EQ(delivered.envelope.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
      ASSERT_EQ(delivered.envelope[i].min, expected[i].min) << i;
      ASSERT_EQ(delivered.envelope[i].max, expected[i].max) << i;
    }
    const auto& verdicts = delivered.verdicts;
    EXPECT_EQ(verdicts->blockLoud, direct.blockLoud);
    EXPECT_EQ(verdicts->pieces, direct.pieces);
    // The level under the mouse, on the "Db" scale: a tone at full scale, silence as such.
    ASSERT_TRUE(verdicts->LevelDbAt(44100));
    EXPECT_GT(*verdicts->LevelDbAt(44100), -25.0);
    EXPECT_LT(*verdicts->LevelDbAt(4 * 44100), -40.0);
    EXPECT_FALSE(verdicts->LevelDbAt(length + 100000));
  }
}

}  // namespace
}  // namespace sundrel
