// The waveform overview above the position sliders: the peak envelope as it arrives, the
// quiet passages shaded, the cut points of an amplitude cut, the listed sections, the start
// and end markers and the play position. A click moves the nearer marker there; dragging
// moves it along. Hovering reports the level under the mouse on the "Db" scale.
//
// Threads: the user-interface thread; the data arrives from the dialog.
#pragma once

#include <QWidget>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/jobs/overlap_sections.h"
#include "app/section/section_steps.h"
#include "app/section/waveform_analysis.h"

namespace sundrel {

class WaveformView : public QWidget {
  Q_OBJECT

 public:
  explicit WaveformView(QWidget* parent = nullptr);

  void SetLength(std::uint64_t length, std::uint64_t samplesPerBucket);
  // Merges envelope updates as they arrive (in any order; a restart clears the envelope).
  void MergeBuckets(const WaveformBuckets& taken);
  void SetVerdicts(WaveformVerdicts verdicts);
  void SetMarkers(std::uint64_t start, std::uint64_t end);
  void SetSections(const std::vector<SectionSpan>& sections);
  void SetPlayPosition(std::optional<std::uint64_t> sample);

  // One bucket per index of the envelope; those not reached yet have min > max.
  const std::vector<PeakBucket>& Buckets() const { return buckets_; }
  const std::optional<WaveformVerdicts>& Verdicts() const { return verdicts_; }
  // The sample under x and the x of a sample, over the widget's width.
  std::uint64_t SampleAt(int x) const;
  int XOf(std::uint64_t sample) const;

  QSize sizeHint() const override { return {760, 110}; }

 signals:
  void markerMoved(sundrel::SectionMarker marker, quint64 sample);
  void levelText(const QString& text);

 protected:
  void paintEvent(QPaintEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  std::uint64_t length_ = 0;
  std::uint64_t samplesPerBucket_ = 1;
  std::vector<PeakBucket> buckets_;
  std::optional<WaveformVerdicts> verdicts_;
  std::uint64_t start_ = 0;
  std::uint64_t end_ = 0;
  std::vector<SectionSpan> sections_;
  std::optional<std::uint64_t> playPosition_;
  std::optional<SectionMarker> dragging_;
};

}  // namespace sundrel
