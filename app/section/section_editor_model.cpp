/*
 * Holds the section editor's state: a start and an end marker in per-channel samples, clamped to
 * the file's length, and the list of accepted sections, each kept as start and length. SliderScale
 * maps samples to a slider's int range and back, scaling only when the length exceeds INT_MAX.
 * Text builders format times and sample counts for the caption, tips, info line and list rows, and
 * the checks report problems through the prompts port.
 */
#include "app/section/section_editor_model.h"

#include <algorithm>
#include <cinttypes>
#include <climits>
#include <cstdio>

#include "app/section/section_texts.h"

namespace sundrel {

namespace {

std::string SampleText(std::int64_t sample) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRId64, sample);
  return text;
}

std::string SampleText(std::uint64_t sample) {
  char text[32];
  std::snprintf(text, sizeof text, "%" PRIu64, sample);
  return text;
}

}  // namespace

// Lengths up to INT_MAX map one to one; longer ones are capped at INT_MAX and scaled.
SliderScale::SliderScale(std::uint64_t length)
    : length_(length),
      maximum_(
          static_cast<int>(std::min<std::uint64_t>(length, static_cast<std::uint64_t>(INT_MAX)))) {}

int SliderScale::ToSlider(std::uint64_t sample) const {
  sample = std::min(sample, length_);
  // The one-to-one path also covers a zero length, which would otherwise divide by zero.
  if (length_ == static_cast<std::uint64_t>(maximum_))
    return static_cast<int>(sample);
  // Rounded to the nearest step: length 4294967294 with maximum 2147483647 maps sample 1001 to
  // 500.5 + 0.5, giving 501.
  const long double scaled = static_cast<long double>(sample) * maximum_ / length_ + 0.5L;
  return static_cast<int>(std::min<long double>(scaled, maximum_));
}

std::uint64_t SliderScale::ToSample(int slider) const {
  slider = std::clamp(slider, 0, maximum_);
  if (length_ == static_cast<std::uint64_t>(maximum_))
    return static_cast<std::uint64_t>(slider);
  // The inverse, rounded and capped at the length: with the same numbers slider 500 gives sample
  // 1000.
  const long double scaled = static_cast<long double>(slider) * length_ / maximum_ + 0.5L;
  return std::min(static_cast<std::uint64_t>(scaled), length_);
}

CSectionEditorModel::CSectionEditorModel(const SectionEditorRequest& request)
    : request_(request), scale_(request.perChannelSamples), end_(request.perChannelSamples) {}

std::int64_t CSectionEditorModel::SectionLength() const {
  // Negative when the end marker lies before the start: start 500 and end 300 give -200 through
  // the wrapped unsigned difference.
  return static_cast<std::int64_t>(end_ - start_);
}

std::uint64_t CSectionEditorModel::Position(SectionMarker marker) const {
  return marker == SectionMarker::kStart ? start_ : end_;
}

void CSectionEditorModel::SetPosition(SectionMarker marker, std::uint64_t sample) {
  // Positions past the end of the file are pulled back to its length.
  sample = std::min(sample, Length());
  (marker == SectionMarker::kStart ? start_ : end_) = sample;
}

void CSectionEditorModel::Step(SectionMarker marker, const SectionStep& step, bool forward) {
  // SteppedPosition is given the marker's current position, the samples per 10 ms and the length;
  // SetPosition clamps its result again.
  SetPosition(marker,
              SteppedPosition(Position(marker), step, forward, request_.samplesPer10Ms, Length()));
}

std::string CSectionEditorModel::Caption() const {
  return "Select Cutting Sections:  " + request_.path;
}

std::string CSectionEditorModel::TimeText(std::uint64_t sample) const {
  return SectionTimeText(sample, request_.samplesPer10Ms);
}

std::string CSectionEditorModel::PositionTip(std::uint64_t sample) const {
  return TimeText(sample) + "  Sample: " + SampleText(sample);
}

std::string CSectionEditorModel::InfoText() const {
  const std::int64_t length = SectionLength();
  // A negative length has no time; its sample count shows the sign.
  const std::string lengthTime = TimeText(length > 0 ? static_cast<std::uint64_t>(length) : 0);
  return "Starting Position: " + TimeText(start_) + "  Sample: " + SampleText(start_) +
         "         End Position: " + TimeText(end_) + "  Sample: " + SampleText(end_) +
         "         Duration: " + lengthTime + "  Sample: " + SampleText(length);
}

bool CSectionEditorModel::AddToList(IPromptsPort& prompts) {
  if (start_ >= end_) {
    prompts.ShowMessage(kNonpositiveSectionMessage, kSectionErrorCaption, MessageIcon::kError);
    return false;
  }
  // Sections under 20 times the samples per 10 ms are refused: with 441 samples per 10 ms the
  // minimum is 8820.
  if (static_cast<double>(SectionLength()) < 20 * request_.samplesPer10Ms) {
    prompts.ShowMessage(kTooShortSectionMessage, kSectionErrorCaption, MessageIcon::kError);
    return false;
  }
  sections_.push_back({start_, end_ - start_});
  return true;
}

void CSectionEditorModel::DeleteRows(std::vector<std::size_t> rows) {
  // Sorted, deduplicated and erased from the highest index down, so each erasure leaves the
  // smaller indices valid: {3, 1, 3} erases row 3, then row 1. Indices past the list are ignored.
  std::sort(rows.begin(), rows.end());
  rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
  for (auto it = rows.rbegin(); it != rows.rend(); ++it) {
    if (*it < sections_.size())
      sections_.erase(sections_.begin() + static_cast<std::ptrdiff_t>(*it));
  }
}

bool CSectionEditorModel::Accept(IPromptsPort& prompts) const {
  if (!sections_.empty())
    return true;
  prompts.ShowMessage(kEmptyCuttingListMessage, kSectionErrorCaption, MessageIcon::kError);
  return false;
}

std::array<std::string, 6> CSectionEditorModel::RowTexts(std::size_t row) const {
  // at throws std::out_of_range for a row past the list.
  const SectionSpan& span = sections_.at(row);
  const std::uint64_t end = span.start + span.length;
  return {TimeText(span.start),   TimeText(end),   TimeText(span.length),
          SampleText(span.start), SampleText(end), SampleText(span.length)};
}

}  // namespace sundrel
