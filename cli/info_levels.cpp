// info --levels: each file's block levels as the amplitude cut measures them, the histogram
// of their "Dur" windows and the threshold "DbAuto" would choose from it.
#include "cli/info_levels.h"

#include <mpg123.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "cli/exit_status.h"
#include "cli/json_writer.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_source.h"
#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/amplitude_scan.h"
#include "engine/tasks/mpg123_library.h"
#include "engine/tasks/run_levels.h"
#include "engine/tasks/source_facts.h"
#include "engine/tasks/threshold_choice.h"

namespace sundrel::cli {

namespace {

// The width in characters of the fullest histogram bar; every other bar is scaled to it.
constexpr int kBarWidth = 50;

// A file's frame levels, or the reason none could be measured; an empty error means the levels can
// be used.
struct FileLevels {
  std::vector<float> levels;  // the scan's log10 levels, one per frame
  // Frames decoded before the first audio frame (a VBR information frame): positions count
  // from the first audio frame, as in the cut's log.
  std::int64_t leadingFrames = 0;
  std::string error;
};

// The whole file decoded the way the amplitude scan decodes it, one level per frame.
FileLevels MeasureLevels(const CListEntry& entry) {
  FileLevels result;
  // Every early return below leaves the levels empty and the error set.
  EnsureMpg123Initialized();
  int error = MPG123_OK;
  Mpg123Handle handle(mpg123_new(nullptr, &error));
  if (!handle) {
    result.error = mpg123_plain_strerror(error);
    return result;
  }
  // The decoder is fixed to the entry's rate and channels with signed 32-bit output, which the
  // int32 cast in the loop relies on.
  if (!ConfigureScanDecoder(handle.get(), entry.sampleRate, entry.channels, MPG123_ENC_SIGNED_32)) {
    result.error = "the decoder refuses its format";
    return result;
  }
  if (OpenBufferedFile(handle.get(), entry.path + entry.name) != MPG123_OK) {
    result.error = mpg123_strerror(handle.get());
    return result;
  }
  // A file the frame parser rejects keeps leadingFrames at 0 instead of failing; the decoder's
  // result decides.
  try {
    CMPASource source(entry.path + entry.name);
    // A VBR information frame counts as one leading frame; otherwise there are none.
    result.leadingFrames = GatherSourceFacts(source).HasVBRFrame() ? 1 : 0;
  } catch (const CMPAException&) {
    // The decoder's verdict on the file follows; positions then count from its first frame.
  }
  // One block is one frame across all channels: 1152 samples per frame with 2 channels gives
  // blocks of 2304 values.
  RunLevels levels(static_cast<std::size_t>(entry.samplesPerFrame) *
                   static_cast<std::size_t>(entry.channels));
  for (;;) {
    off_t frame = 0;
    unsigned char* audio = nullptr;
    std::size_t bytes = 0;
    const int status = mpg123_decode_frame(handle.get(), &frame, &audio, &bytes);
    // The audio is added before the status is checked, so a frame that comes with a final status
    // still counts.
    if (audio && bytes > 0)
      // The decoder wrote these bytes as 32-bit samples into its aligned output buffer.
      levels.Add({reinterpret_cast<const std::int32_t*>(audio), bytes / sizeof(std::int32_t)});
    // NEW_FORMAT is no error and decoding goes on; DONE ends quietly; any other status ends the
    // loop with the decoder's message.
    if (status == MPG123_OK || status == MPG123_NEW_FORMAT)
      continue;
    if (status != MPG123_DONE)
      result.error = mpg123_strerror(handle.get());
    break;
  }
  // Finish runs on every way out of the loop, before the levels are taken.
  levels.Finish();
  result.levels = std::move(levels.Levels());
  return result;
}

// One decimal place: -42.37 prints as "-42.4".
std::string Db(double db) {
  char text[32];
  std::snprintf(text, sizeof text, "%.1f", db);
  return text;
}

// One file's threshold choice, with what is needed to turn block numbers into seconds.
struct Measured {
  ThresholdChoice choice;
  double windowSeconds = 0;
  double secondsPerBlock = 0;
  std::int64_t leadingFrames = 0;

  // Only valid when choice.quietest is set, which every caller checks. Subtracting the leading
  // frames counts from the first audio frame: block 101 with one leading frame and 1152/44100 s
  // per block starts near 2.61 s.
  double QuietestStart() const {
    return static_cast<double>(choice.quietest->firstBlock - leadingFrames) * secondsPerBlock;
  }
};

Measured Measure(const CListEntry& entry, const FileLevels& levels, const CSettings& settings) {
  Measured m;
  const int blockSamples = entry.samplesPerFrame * entry.channels;
  // The "Dur" window is converted from seconds into a count of blocks.
  const std::int64_t window =
      SecondsToBlocks(settings.silenceSeconds, entry.sampleRate, entry.channels, blockSamples);
  m.choice = ChooseThreshold(levels.levels, 10.0, window);
  m.windowSeconds = settings.silenceSeconds;
  // Each level is one frame, so a block lasts samplesPerFrame / sampleRate seconds: 1152 / 44100
  // is about 26.1 ms.
  m.secondsPerBlock = static_cast<double>(entry.samplesPerFrame) / entry.sampleRate;
  m.leadingFrames = levels.leadingFrames;
  return m;
}

// The bins from the lowest to the highest one holding a window.
std::pair<int, int> OccupiedBins(const LevelHistogram& histogram) {
  // With no filled bin, first stays kLevelBins and last stays -1, so the loops from first to last
  // run zero times.
  int first = kLevelBins, last = -1;
  for (int i = 0; i < kLevelBins; ++i) {
    if (histogram.counts[static_cast<std::size_t>(i)] > 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  return {first, last};
}

std::string ThresholdText(const ThresholdChoice& choice) {
  if (!choice.thresholdDb)
    return "none: no quiet passages apart from the music (continuous sound)";
  return Db(*choice.thresholdDb) + " dB (quiet passages near " + Db(choice.quietModeDb) +
         " dB, music near " + Db(choice.loudModeDb) + " dB)";
}

void PrintText(std::ostream& out, const std::string& file, const Measured& m) {
  const ThresholdChoice& c = m.choice;
  out << file << '\n';
  out << "  threshold DbAuto would choose: " << ThresholdText(c) << '\n';
  if (c.quietest)
    out << "  the quietest " << Db(m.windowSeconds) << " s start at "
        << FormatStretchStart(m.QuietestStart()) << " at " << Db(c.quietest->loudestDb) << " dB\n";
  out << "  loudest block of each " << Db(m.windowSeconds) << " s window (" << c.histogram.windows
      << " windows):\n";
  const auto [first, last] = OccupiedBins(c.histogram);
  // most starts at 1, so the bar division never divides by zero.
  std::uint32_t most = 1;
  for (std::uint32_t n : c.histogram.counts)
    most = std::max(most, n);
  // -1 matches no bin, so no marker is printed without a threshold.
  const int thresholdBin = c.thresholdDb ? LevelHistogram::BinOf(*c.thresholdDb) : -1;
  for (int i = first; i <= last; ++i) {
    const std::uint32_t n = c.histogram.counts[static_cast<std::size_t>(i)];
    char row[64];
    std::snprintf(row, sizeof row, "  %6.1f dB %7u ", LevelHistogram::BinLowDb(i), n);
    // Bar lengths round up: n=1 with most=400 gives (50+399)/400 = 1 '#', so every filled bin
    // shows a mark; the fullest gets 50 and an empty bin gets none.
    out << row
        << std::string(static_cast<std::size_t>(
                           (static_cast<std::uint64_t>(n) * kBarWidth + most - 1) / most),
                       '#');
    if (i == thresholdBin)
      out << "  <- threshold " << Db(*c.thresholdDb) << " dB";
    out << '\n';
  }
}

std::string JsonText(const std::string& file, const Measured& m) {
  const ThresholdChoice& c = m.choice;
  CJsonObject object;
  object.Add("file", file).Add("windowSeconds", m.windowSeconds).Add("binDb", kLevelBinDb);
  object.Add("windows", c.histogram.windows);
  std::string bins = "[";
  const auto [first, last] = OccupiedBins(c.histogram);
  for (int i = first; i <= last; ++i) {
    if (bins.size() > 1)
      bins += ",";
    bins += CJsonObject()
                .Add("db", LevelHistogram::BinLowDb(i))
                .Add("windows",
                     static_cast<std::uint64_t>(c.histogram.counts[static_cast<std::size_t>(i)]))
                .Text();
  }
  // Only the range from the lowest to the highest filled bin is written, the same rows as the
  // text.
  object.AddRaw("histogram", bins + "]");
  if (c.thresholdDb) {
    object.Add("thresholdDb", *c.thresholdDb)
        .Add("quietModeDb", c.quietModeDb)
        .Add("loudModeDb", c.loudModeDb);
  } else {
    // Without a threshold the key is JSON null and both mode levels are left out.
    object.AddRaw("thresholdDb", "null");
  }
  if (c.quietest)
    object.AddRaw(
        "quietest",
        CJsonObject().Add("start", m.QuietestStart()).Add("db", c.quietest->loudestDb).Text());
  return object.Text();
}

}  // namespace

int PrintLevels(const CommandContext& context, const std::vector<CListEntry>& entries,
                const CSettings& settings) {
  int status = kExitOk;
  bool firstJson = true;
  if (context.options.json)
    context.out << "[";
  for (const CListEntry& entry : entries) {
    const std::string file = entry.path + entry.name;
    // Cue tracks, unreadable entries and entries without a frame size or rate are named on err and
    // skipped; the others still print, but the status becomes 1.
    if (entry.unreadable || entry.isCueTrack || entry.samplesPerFrame <= 0 ||
        entry.sampleRate <= 0) {
      context.err << file << ": no levels: "
                  << (entry.isCueTrack ? "a cue track (give its audio file)"
                                       : entry.unreadableReason)
                  << '\n';
      status = kExitFailure;
      continue;
    }
    const FileLevels levels = MeasureLevels(entry);
    if (!levels.error.empty()) {
      context.err << file << ": no levels: " << levels.error << '\n';
      status = kExitFailure;
      continue;
    }
    const Measured measured = Measure(entry, levels, settings);
    if (context.options.json) {
      // firstJson, not the entry index, decides the comma, because skipped entries print nothing.
      context.out << (firstJson ? "\n" : ",\n") << JsonText(file, measured);
      firstJson = false;
    } else {
      PrintText(context.out, file, measured);
    }
  }
  if (context.options.json)
    context.out << "\n]\n";
  context.out << std::flush;
  // 1 when any file gave no levels, even if all the others printed.
  return status;
}

}  // namespace sundrel::cli
