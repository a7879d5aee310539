// The amplitude cut choosing its own threshold ("DbAuto") on albums whose gaps hold a noise
// floor instead of digital silence, against the fixed default threshold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "engine/tasks/amplitude_analysis.h"
#include "engine/tasks/cut_plan.h"
#include "tests/support/fixtures.h"
#include "tests/support/level_albums.h"
#include "tests/tasks/cut_test_support.h"

namespace sundrel {
namespace {

namespace fs = std::filesystem;
using test::CutRun;
using test::CutSetup;

struct AmplitudeCut {
  std::vector<std::uint8_t> marks;
  std::optional<double> thresholdDb;
  std::size_t pieces = 0;
  std::optional<double> loggedDb;  // from "Threshold chosen: ... dB."
  std::vector<std::string> warnings;
  std::vector<std::string> infos;
  bool ok = false;
};

AmplitudeCut Cut(const fs::path& source, bool autoThreshold, double db = -25.0) {
  test::TempDir dir;
  CutSetup setup(source, (dir.path() / "track [Section Number].mp3").string());
  setup.amplitudeMode = true;
  setup.settings.cutMode = kCutByAmplitude;
  setup.settings.autoThreshold = autoThreshold;
  setup.settings.thresholdDb = db;
  CutRun run(setup);
  run.Run();
  AmplitudeCut cut;
  cut.marks = run.scan.cutMarks;
  cut.thresholdDb = run.scan.thresholdDb;
  cut.pieces = run.task.writtenFiles.size();
  cut.warnings = run.LogLines(LogLevel::kWarning);
  cut.infos = run.LogLines(LogLevel::kSuccess);
  const std::regex chosen(" Threshold chosen: (-?[0-9]+\\.[0-9]) dB\\.$");
  for (const std::string& line : cut.infos) {
    std::smatch m;
    if (std::regex_search(line, m, chosen))
      cut.loggedDb = std::stod(m[1].str());
  }
  cut.ok = run.task.State() == TaskState::kFinished;
  return cut;
}

bool Said(const std::vector<std::string>& lines, const std::string& pattern) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
    return std::regex_search(line, std::regex(pattern));
  });
}

// Tracks the marks part: one more than the cuts.
int TracksFound(const std::vector<std::uint8_t>& marks) {
  return 1 + static_cast<int>(std::count(marks.begin(), marks.end(), kCutAfter));
}

struct Album {
  const char* name;
  std::function<fs::path()> make;
  bool defaultFindsAll;
};

TEST(AutoThreshold, FindsTheSixTracksOverEveryFloorWhereTheDefaultMissesSome) {
  const Album albums[] = {
      // The floor lies just above -25 dB: every block of the gaps is loud for the default.
      {"noise floor under loud music", test::NoiseFloorAlbum, false},
      // The hum is at about -21 dB on the cut's scale.
      {"hum under a live recording", test::HumAlbum, false},
      {"low floor under quiet music", test::LowFloorAlbum, true},
  };
  int defaultMisses = 0;
  for (const Album& album : albums) {
    SCOPED_TRACE(album.name);
    const fs::path source = album.make();
    const AmplitudeCut automatic = Cut(source, true);
    EXPECT_TRUE(automatic.ok);
    ASSERT_TRUE(automatic.thresholdDb);
    ASSERT_TRUE(automatic.loggedDb) << "the chosen threshold is logged";
    EXPECT_EQ(*automatic.loggedDb, *automatic.thresholdDb);
    EXPECT_EQ(TracksFound(automatic.marks), test::kAlbumTracks);
    EXPECT_EQ(automatic.pieces, static_cast<std::size_t>(test::kAlbumTracks));
    std::printf("  %s: threshold chosen %.1f dB\n", album.name, *automatic.thresholdDb);

    // The fixed mode at the logged value marks the same frames.
    const AmplitudeCut fixed = Cut(source, false, *automatic.loggedDb);
    EXPECT_EQ(fixed.marks, automatic.marks);
    EXPECT_FALSE(fixed.loggedDb) << "only the automatic threshold is logged";

    const AmplitudeCut byDefault = Cut(source, false);
    const int found = TracksFound(byDefault.marks);
    if (album.defaultFindsAll) {
      EXPECT_EQ(found, test::kAlbumTracks);
    } else {
      EXPECT_LT(found, test::kAlbumTracks);
      ++defaultMisses;
      // Nothing qualified: the quietest 2 s lie in one of the gaps (8 s + 11 s x k).
      if (found == 1) {
        EXPECT_TRUE(Said(byDefault.warnings,
                         " No passage below -25\\.0 dB lasting 2\\.0 s\\. The quietest 2\\.0 s "
                         "start at 0:(08|19|30|41|52)\\.[0-9] at -[0-9]+\\.[0-9] dB\\.$"));
      }
    }
  }
  // The default -25 dB finds fewer tracks than there are on at least two of the albums.
  EXPECT_GE(defaultMisses, 2);
}

TEST(AutoThreshold, ContinuousMusicHasNoQuietModeAndIsNotCut) {
  const fs::path source = test::ContinuousMusic();
  const AmplitudeCut automatic = Cut(source, true);
  EXPECT_FALSE(automatic.ok);
  EXPECT_FALSE(automatic.thresholdDb);
  EXPECT_EQ(automatic.pieces, 0u);
  EXPECT_EQ(TracksFound(automatic.marks), 1);
  EXPECT_TRUE(Said(automatic.warnings, "no quiet passages apart from the music"));
  EXPECT_TRUE(Said(automatic.warnings,
                   " The quietest 2\\.0 s start at [0-9]+:[0-9]{2}\\.[0-9] "
                   "at -[0-9]+\\.[0-9] dB\\.$"));

  // The fixed threshold names the quietest stretch with the threshold it looked for.
  const AmplitudeCut fixed = Cut(source, false);
  EXPECT_FALSE(fixed.ok);
  EXPECT_TRUE(Said(fixed.warnings, "no cutting point, no silent section detected"));
  EXPECT_TRUE(Said(fixed.warnings,
                   " No passage below -25\\.0 dB lasting 2\\.0 s\\. The quietest "
                   "2\\.0 s start at [0-9]+:[0-9]{2}\\.[0-9] at -[0-9]+\\.[0-9] "
                   "dB\\.$"));
}

}  // namespace
}  // namespace sundrel
