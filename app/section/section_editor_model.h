// The section editor's model: the start and end positions of one file (or cue track), the
// list of chosen sections, and the texts the dialog shows. Positions are samples per channel
// counted from the start of the file or track, 64-bit and exact at any length; the dialog's
// 32-bit sliders map onto them through SliderScale.
//
// Threads: the user-interface thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/jobs/job_builders.h"
#include "app/jobs/overlap_sections.h"
#include "app/jobs/prompts.h"
#include "app/section/section_steps.h"

namespace sundrel {

// A slider of at most 2^31 - 1 steps over 0 ... length samples: one step per sample while
// the length fits, evenly scaled beyond.
class SliderScale {
 public:
  explicit SliderScale(std::uint64_t length);
  int Maximum() const { return maximum_; }
  int ToSlider(std::uint64_t sample) const;
  std::uint64_t ToSample(int slider) const;

 private:
  std::uint64_t length_;
  int maximum_;
};

class CSectionEditorModel {
 public:
  explicit CSectionEditorModel(const SectionEditorRequest& request);

  const SectionEditorRequest& Request() const { return request_; }
  std::uint64_t Length() const { return request_.perChannelSamples; }
  const SliderScale& Scale() const { return scale_; }

  std::uint64_t Start() const { return start_; }
  std::uint64_t End() const { return end_; }
  // End minus start; negative while the end lies before the start.
  std::int64_t SectionLength() const;
  std::uint64_t Position(SectionMarker marker) const;

  // Positions are kept within 0 ... Length().
  void SetPosition(SectionMarker marker, std::uint64_t sample);
  void Step(SectionMarker marker, const SectionStep& step, bool forward);

  std::string Caption() const;
  std::string InfoText() const;
  // The position sliders' tooltip: time and sample of `sample`.
  std::string PositionTip(std::uint64_t sample) const;
  std::string TimeText(std::uint64_t sample) const;

  // "Add to List": appends the current section, or shows why it cannot. True when added.
  bool AddToList(IPromptsPort& prompts);
  // "Delete Selected": removes the given rows (any order, duplicates and rows out of range
  // ignored); the other sections keep their order.
  void DeleteRows(std::vector<std::size_t> rows);
  void DeleteAll() { sections_.clear(); }
  // OK: true when the dialog may close with the sections; otherwise the user is told.
  bool Accept(IPromptsPort& prompts) const;

  const std::vector<SectionSpan>& Sections() const { return sections_; }
  // The six cells of a list row: start, end and duration as times, then as sample numbers.
  std::array<std::string, 6> RowTexts(std::size_t row) const;

 private:
  SectionEditorRequest request_;
  SliderScale scale_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  std::vector<SectionSpan> sections_;
};

}  // namespace sundrel
