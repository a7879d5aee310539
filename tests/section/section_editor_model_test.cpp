/*
 * Tests the section editor model: opening on the whole file, moving the start and end markers with
 * the step buttons, refusing bad sections, formatting time texts, deleting rows, accepting the
 * list, and mapping long files onto a 32-bit slider. Each test builds a model from the request
 * made by RequestFor, moves markers with SetPosition or Step, and then reads back Start, End,
 * Sections and the texts. CScriptedPrompts captures each message the model shows, so a test can
 * check a refusal's text, caption and icon without opening a dialog.
 */
#include "app/section/section_editor_model.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "app/section/section_texts.h"
#include "tests/support/scripted_prompts.h"

namespace sundrel {
namespace {

// Builds a stereo request whose length counts samples per channel; samplesPer10Ms is rate * 0.01,
// so 441 at 44100 Hz and 220.5 at 22050 Hz.
SectionEditorRequest RequestFor(int rate, std::uint64_t length) {
  SectionEditorRequest request;
  request.perChannelSamples = length;
  request.path = "/music/a.mp3";
  request.sampleRate = rate;
  request.channels = 2;
  request.samplesPer10Ms = rate * 0.01;
  return request;
}

// Finds the step by its "+" label and throws on an unknown label, so a mistyped case fails loudly
// instead of stepping by some other amount.
const SectionStep& StepLabelled(const std::string& plus) {
  for (const SectionStep& step : kSectionSteps)
    if (plus == step.plusLabel)
      return step;
  throw std::invalid_argument(plus);
}

// One step button at one sample rate, with the number of samples the button should move a marker.
struct StepCase {
  int rate;
  const char* label;
  std::uint64_t samples;
};

TEST(SectionEditorModel, StepButtonsMoveBothMarkersByTheirAmount) {
  // Time steps scale with the rate (10 minutes at 44100 Hz is 600 * 44100 = 26460000; 0.1 s at
  // 22050 Hz is 2205), while sample steps move the same count at any rate.
  const StepCase cases[] = {
      {44100, "+10 Minutes", 26460000}, {44100, "+1 Minute", 2646000},
      {44100, "+10 Seconds", 441000},   {44100, "+1 Second", 44100},
      {44100, "+0.1 Second", 4410},     {22050, "+1 Second", 22050},
      {22050, "+0.1 Second", 2205},     {22050, "+10 Minutes", 13230000},
      {44100, "+10000 Samples", 10000}, {44100, "+1000 Samples", 1000},
      {44100, "+100 Samples", 100},     {44100, "+10 Samples", 10},
      {22050, "+1 Sample", 1},
  };
  for (const StepCase& c : cases) {
    SCOPED_TRACE(std::string(c.label) + " at " + std::to_string(c.rate));
    CSectionEditorModel model(RequestFor(c.rate, 100000000));
    const SectionStep& step = StepLabelled(c.label);
    // The start sits at 1000000 and the end at 50000000 in a 100000000-sample file, so even the
    // largest step of 26460000 lands inside the file and nothing gets clamped.
    model.SetPosition(SectionMarker::kStart, 1000000);
    model.Step(SectionMarker::kStart, step, true);
    EXPECT_EQ(model.Start(), 1000000 + c.samples);
    // Stepping back with the same step must restore the start exactly, so the step amount is the
    // same in both directions.
    model.Step(SectionMarker::kStart, step, false);
    EXPECT_EQ(model.Start(), 1000000u);
    model.SetPosition(SectionMarker::kEnd, 50000000);
    model.Step(SectionMarker::kEnd, step, false);
    EXPECT_EQ(model.End(), 50000000 - c.samples);
  }
}

// The file is only 50000 samples long, so each of these steps runs past an end and must be clamped
// to 0 or 50000.
TEST(SectionEditorModel, StepsStopAtBothEndsOfTheFile) {
  CSectionEditorModel model(RequestFor(44100, 50000));
  model.Step(SectionMarker::kStart, StepLabelled("+1 Second"), false);
  EXPECT_EQ(model.Start(), 0u);
  model.Step(SectionMarker::kEnd, StepLabelled("+1 Sample"), true);
  EXPECT_EQ(model.End(), 50000u);
  model.SetPosition(SectionMarker::kStart, 10);
  // Start is 10 and the step is 100, so an unsigned subtraction would wrap around; the model must
  // clamp to 0 instead.
  model.Step(SectionMarker::kStart, StepLabelled("+100 Samples"), false);
  EXPECT_EQ(model.Start(), 0u);
  // One minute is 2646000 samples, far past the 50000-sample file, so the start stops at the file
  // length.
  model.Step(SectionMarker::kStart, StepLabelled("+1 Minute"), true);
  EXPECT_EQ(model.Start(), 50000u);
}

TEST(SectionEditorModel, OpensOnTheWholeFile) {
  // 441000 samples at 44100 Hz is exactly 10 s, which is the end time and duration the info text
  // shows.
  CSectionEditorModel model(RequestFor(44100, 441000));
  EXPECT_EQ(model.Start(), 0u);
  EXPECT_EQ(model.End(), 441000u);
  EXPECT_EQ(model.Caption(), "Select Cutting Sections:  /music/a.mp3");
  EXPECT_EQ(model.InfoText(),
            "Starting Position: 00:00:00.000  Sample: 0         End Position: 00:00:10.000  "
            "Sample: 441000         Duration: 00:00:10.000  Sample: 441000");
}

struct AddCase {
  std::uint64_t start, end;
  const char* message;  // nullptr: added
};

TEST(SectionEditorModel, AddToListRefusesNonpositiveAndShortSections) {
  // At 44100 Hz, 8820 samples is 0.2 s and is accepted, while 8819 is one sample too short; an
  // empty section and a reversed one both get the nonpositive message instead.
  const AddCase cases[] = {
      {0, 8819, kTooShortSectionMessage},
      {0, 8820, nullptr},
      {1000, 1000, kNonpositiveSectionMessage},
      {5000, 100, kNonpositiveSectionMessage},
      {100, 100 + 44100, nullptr},
  };
  for (const AddCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.start) + "-" + std::to_string(c.end));
    CSectionEditorModel model(RequestFor(44100, 441000));
    test::CScriptedPrompts prompts;
    model.SetPosition(SectionMarker::kStart, c.start);
    model.SetPosition(SectionMarker::kEnd, c.end);
    const bool added = model.AddToList(prompts);
    if (c.message) {
      EXPECT_FALSE(added);
      ASSERT_EQ(prompts.messages.size(), 1u);
      EXPECT_EQ(prompts.messages[0].text, c.message);
      EXPECT_EQ(prompts.messages[0].caption, "Error!");
      EXPECT_EQ(prompts.messages[0].icon, MessageIcon::kError);
      EXPECT_TRUE(model.Sections().empty());
    } else {
      EXPECT_TRUE(added);
      EXPECT_TRUE(prompts.messages.empty());
      ASSERT_EQ(model.Sections().size(), 1u);
      // A stored section is a start and a length, so the end of 100 + 44100 is kept as length
      // 44100.
      EXPECT_EQ(model.Sections()[0], (SectionSpan{c.start, c.end - c.start}));
    }
  }
}

TEST(SectionEditorModel, TimeTexts) {
  struct Case {
    std::uint64_t samples;
    double per10ms;
    const char* text;
  } cases[] = {
      {44100ull * 3661 + 22050, 441, "01:01:01.500"},
      {0, 441, "00:00:00.000"},
      {22, 441, "00:00:00.000"},
      {23, 441, "00:00:00.001"},
      {44100ull * 3600 * 120, 441, "120:00:00.000"},
      {11025, 110.25, "00:00:01.000"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(SectionTimeText(c.samples, c.per10ms), c.text) << c.samples;
  // TenthsText takes tenths of a second: 123 shows as 12.3 s, and 72615 shows as 2 h 1 min 1.5 s.
  EXPECT_EQ(TenthsText(123), "00:00:12.3");
  EXPECT_EQ(TenthsText(36000 * 2 + 600 + 15), "02:01:01.5");
}

TEST(SectionEditorModel, DeletingRowsOneAndThreeOfFourKeepsTheOthersInOrder) {
  CSectionEditorModel model(RequestFor(44100, 4410000));
  test::CScriptedPrompts prompts;
  // Row k starts at k * 100000 and lasts 50000 + k, so each row has a different length and the
  // surviving rows can be told apart.
  for (std::uint64_t k = 0; k < 4; ++k) {
    model.SetPosition(SectionMarker::kStart, k * 100000);
    model.SetPosition(SectionMarker::kEnd, k * 100000 + 50000 + k);
    ASSERT_TRUE(model.AddToList(prompts));
  }
  // Removing rows 3 and 1 keeps the old rows 0 and 2 in their order.
  model.DeleteRows({3, 1});
  const std::vector<SectionSpan> expected = {{0, 50000}, {200000, 50002}};
  EXPECT_EQ(model.Sections(), expected);
  const auto row = model.RowTexts(1);
  // Row 1 is now the old row 2: 200000 / 44100 = 4.5351 s. Columns 3, 4 and 5 hold the start
  // sample, end sample and length.
  EXPECT_EQ(row[0], "00:00:04.535");
  EXPECT_EQ(row[3], "200000");
  EXPECT_EQ(row[4], "250002");
  EXPECT_EQ(row[5], "50002");
  model.DeleteAll();
  EXPECT_TRUE(model.Sections().empty());
}

TEST(SectionEditorModel, OkNeedsAtLeastOneSection) {
  CSectionEditorModel model(RequestFor(44100, 441000));
  test::CScriptedPrompts prompts;
  EXPECT_FALSE(model.Accept(prompts));
  ASSERT_EQ(prompts.messages.size(), 1u);
  EXPECT_EQ(prompts.messages[0].text, "Empty Cutting List!");
  EXPECT_EQ(prompts.messages[0].caption, "Error!");
  // With the markers still on the whole file, the first add succeeds; Accept then passes without
  // showing a second message.
  ASSERT_TRUE(model.AddToList(prompts));
  EXPECT_TRUE(model.Accept(prompts));
  EXPECT_EQ(prompts.messages.size(), 1u);
}

TEST(SectionEditorModel, PositionsBeyondTwoToTheThirtyOneStayExact) {
  // 20 hours at 44.1 kHz: beyond what a 32-bit slider can count.
  const std::uint64_t length = 44100ull * 3600 * 20;
  ASSERT_GT(length, static_cast<std::uint64_t>(INT32_MAX));
  CSectionEditorModel model(RequestFor(44100, length));
  EXPECT_EQ(model.End(), length);
  model.SetPosition(SectionMarker::kStart, 3000000000ull);
  model.Step(SectionMarker::kStart, StepLabelled("+1 Sample"), true);
  EXPECT_EQ(model.Start(), 3000000001ull);
  model.Step(SectionMarker::kStart, StepLabelled("+10 Minutes"), true);
  // 3000000001 + 26460000 = 3026460001, which is the start the stored section and its texts must
  // show.
  EXPECT_EQ(model.Start(), 3000000001ull + 26460000);
  model.Step(SectionMarker::kEnd, StepLabelled("+10 Samples"), false);
  EXPECT_EQ(model.End(), length - 10);
  test::CScriptedPrompts prompts;
  ASSERT_TRUE(model.AddToList(prompts));
  EXPECT_EQ(model.Sections()[0].start, 3026460001ull);
  EXPECT_EQ(model.RowTexts(0)[3], "3026460001");
  EXPECT_NE(model.InfoText().find("Sample: 3026460001"), std::string::npos);

  // The slider reaches both ends and every position it shows maps back near itself.
  const SliderScale& scale = model.Scale();
  EXPECT_EQ(scale.Maximum(), INT32_MAX);
  EXPECT_EQ(scale.ToSample(scale.Maximum()), length);
  EXPECT_EQ(scale.ToSample(0), 0u);
  EXPECT_EQ(scale.ToSlider(length), INT32_MAX);
  // Here the step is 3175200000 / 2147483647 + 1 = 2, so a slider round trip may land at most 2
  // samples away from where it started.
  const std::uint64_t step = length / static_cast<std::uint64_t>(INT32_MAX) + 1;
  for (std::uint64_t s : std::vector<std::uint64_t>{1, 3000000000ull, length / 2, length - 1}) {
    const std::uint64_t back = scale.ToSample(scale.ToSlider(s));
    EXPECT_LE(back > s ? back - s : s - back, step) << s;
  }
}

TEST(SectionEditorModel, SliderIsOneToOneForFilesThatFit) {
  // 441000 samples fits in the slider's range, so slider positions equal sample positions.
  const SliderScale scale(441000);
  EXPECT_EQ(scale.Maximum(), 441000);
  EXPECT_EQ(scale.ToSlider(12345), 12345);
  EXPECT_EQ(scale.ToSample(12345), 12345u);
}

}  // namespace
}  // namespace sundrel
