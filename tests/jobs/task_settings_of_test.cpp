/*
 * Checks that TaskSettingsOf fills each CTaskSettings field from the matching CSettings field.
 * Each SnapshotField pairs a Config.ini key and a non-default text with two predicates built by
 * Field from a pointer to the snapshot member: one tests for the expected value, the other
 * compares the field in two snapshots. For each entry, the test sets only that key through
 * SetSettingFromText, takes a snapshot, and checks that only the matching field differs from a
 * default-built CTaskSettings.
 */
#include "app/jobs/task_settings_of.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>

#include "app/jobs/settings_keys.h"

namespace sundrel {
namespace {

// One snapshot field: the "Config.ini" key that fills it in the record, a value other than
// the default for that key, and the field itself.
struct SnapshotField {
  const char* key;
  const char* text;
  // True when the snapshot's field holds the value the key's text should give.
  std::function<bool(const CTaskSettings&)> holdsValue;
  // True when two snapshots agree on this one field.
  std::function<bool(const CTaskSettings&, const CTaskSettings&)> same;
};

// T is deduced from both the member pointer and the value, so the two must match exactly; this is
// why the cases write std::int16_t{3} instead of 3.
template <typename T>
SnapshotField Field(const char* key, const char* text, T CTaskSettings::*field, T value) {
  // The lambdas copy the member pointer and the value, so they stay valid after Field returns.
  return {key, text, [=](const CTaskSettings& task) { return task.*field == value; },
          [=](const CTaskSettings& a, const CTaskSettings& b) { return a.*field == b.*field; }};
}

TEST(TaskSettingsOfTest, EveryFieldComesFromItsKeyAndDefaultsAgree) {
  using T = CTaskSettings;
  const SnapshotField fields[] = {
      Field("Mode", "3", &T::cutMode, std::int16_t{3}),
      Field("Length", "7500", &T::pieceLengthMs, std::uint32_t{7500}),
      Field("Count", "17", &T::pieceCount, std::int16_t{17}),
      Field("Size", "2.5", &T::pieceSizeMb, 2.5),
      Field("DigWidth", "5", &T::numberDigits, std::int16_t{5}),
      Field("Db", "-40", &T::thresholdDb, -40.0),
      Field("DbAuto", "1", &T::autoThreshold, true),
      Field("Dur", "0.5", &T::silenceSeconds, 0.5),
      Field("MinDur", "12", &T::minPieceSeconds, 12.0),
      Field("DelSil", "1", &T::deleteSilence, true),
      Field("Stop", "0", &T::stopIfNoCutPoint, false),
      Field("JoiAskMe", "0", &T::joinUseDefaultName, std::int16_t{0}),
      Field("JoiSilLen", "3", &T::joinSilenceSeconds, std::uint32_t{3}),
      Field("CueSheet", "1", &T::writeCueSheet, true),
      Field("Gapless", "1", &T::gapless, true),
      Field("FileExists", "2", &T::whenOutputExists, std::int16_t{2}),
      Field("UpdateVBRHeader", "0", &T::alwaysWriteVBRHeader, false),
      Field("ID3v1", "0", &T::copyId3v1, false),
      Field("ID3v2", "0", &T::copyId3v2, false),
      Field("APE", "0", &T::copyApe, false),
      Field("Lyrics3", "0", &T::copyLyrics3, false),
      Field("LameBits", "40", &T::encoderPreset, std::int16_t{40}),
      Field("LameChannel", "2", &T::encoderChannelMode, std::int16_t{2}),
      Field("Quality", "2", &T::encoderQuality, std::int16_t{2}),
  };
  const CTaskSettings defaults;
  // A snapshot of a default record must match a default-built snapshot on every listed field.
  const CTaskSettings fromDefaults = TaskSettingsOf(CSettings());
  for (const SnapshotField& field : fields) {
    SCOPED_TRACE(field.key);
    // The snapshot's own default is the record's.
    EXPECT_TRUE(field.same(fromDefaults, defaults));

    CSettings settings;
    // ASSERT, because a refused text would leave the record unchanged and make the later checks
    // meaningless.
    ASSERT_EQ(SetSettingFromText(settings, field.key, field.text), std::nullopt);
    // Guards against a case whose text gives the default value and so would prove nothing.
    ASSERT_FALSE(field.holdsValue(defaults)) << "the case must change the field";
    const CTaskSettings snapshot = TaskSettingsOf(settings);
    EXPECT_TRUE(field.holdsValue(snapshot));
    // Only that field moved: a copy from the wrong record field would show here.
    for (const SnapshotField& other : fields) {
      // Compares addresses to skip the entry under test itself.
      if (&other != &field) {
        EXPECT_TRUE(other.same(snapshot, defaults)) << other.key << " changed as well";
      }
    }
  }
}

}  // namespace
}  // namespace sundrel
