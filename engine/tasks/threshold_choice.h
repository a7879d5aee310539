// The automatic threshold of the amplitude cut ("DbAuto"): where the quiet passages of a
// recording end and its music begins, read off the block levels the scan has measured.
//
// A quiet passage only makes a cut when it lasts "Dur", so the levels are looked at through
// a window of that many blocks: the loudest block of each window is the lowest threshold
// under which the whole window is quiet. Between the tracks of an album those window levels
// pile up at the noise floor (digital silence, hiss, hum, room tone); inside the music they
// pile up far above it, and short breaths between notes never reach the floor because every
// window over them still holds music. The histogram of the window levels therefore has a
// quiet mode and a loud mode; the threshold goes into the valley between them, close above
// the floor. A recording without a quiet mode (continuous music) gets no threshold.
//
// Pure: no decoder, no task, no I/O.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace sundrel {

// The histogram spans the range of the "Db" setting in half-dB bins; digital silence and
// anything below -100 dB fall into the lowest bin, anything above 0 dB into the highest.
inline constexpr double kLevelFloorDb = -100.0;
inline constexpr double kLevelBinDb = 0.5;
inline constexpr int kLevelBins = 200;

struct LevelHistogram {
  std::array<std::uint32_t, kLevelBins> counts{};  // windows per bin
  std::int64_t windows = 0;

  static int BinOf(double db);
  static double BinLowDb(int bin) { return kLevelFloorDb + kLevelBinDb * bin; }
};

// The stretch of the window's length that gets quiet under the lowest threshold.
struct QuietestStretch {
  std::int64_t firstBlock = 0;
  double loudestDb = 0;  // its loudest block: quiet under any threshold above this
};

struct ThresholdChoice {
  LevelHistogram histogram;  // of the windows' loudest blocks
  // Nothing when there are fewer blocks than one window.
  std::optional<QuietestStretch> quietest;
  // Nothing when the window levels have no quiet mode apart from the loud one.
  std::optional<double> thresholdDb;  // rounded to tenths, as the setting holds it
  double quietModeDb = 0;             // the two modes the threshold lies between
  double loudModeDb = 0;
};

// `levels` are block levels in units of `dbPerUnit` dB (10 for the scan's log10 levels, 1
// for levels already in dB); minus infinity is digital silence. `windowBlocks` is "Dur" in
// blocks (at least 1 is used).
ThresholdChoice ChooseThreshold(std::span<const float> levels, double dbPerUnit,
                                std::int64_t windowBlocks);

// A position in tenths of a second: "12:31.4", "1:02:31.4" from an hour on.
std::string FormatStretchStart(double seconds);

}  // namespace sundrel
