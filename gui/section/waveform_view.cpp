/*
 * Draws the waveform overview in the widget and converts between pixel columns and sample indices.
 * The setters store what the dialog passes in and call update(), so each change repaints once the
 * event loop runs. paintEvent places every span, line and marker through XOf, so everything drawn
 * scales with the current width and with the length from SetLength. A left press picks the nearer
 * marker, keeps it in dragging_ and emits markerMoved. Moves with the left button held keep
 * emitting it until release clears dragging_. Once verdicts exist, hovering emits levelText, and
 * leaving the widget clears it.
 */
#include "gui/section/waveform_view.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

namespace sundrel {

namespace {
const QColor kBackground(24, 28, 36);
const QColor kEnvelope(96, 170, 230);
const QColor kQuiet(255, 210, 80, 60);
const QColor kSection(110, 230, 110, 170);
const QColor kSelection(255, 255, 255, 28);
const QColor kCut(255, 90, 90);
const QColor kStart(80, 230, 120);
const QColor kEnd(240, 140, 60);
const QColor kPlay(255, 255, 255);
}  // namespace

WaveformView::WaveformView(QWidget* parent) : QWidget(parent) {
  setMouseTracking(true);
  setMinimumHeight(80);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  setToolTip(tr("Click or drag to move the nearer position"));
}

void WaveformView::SetLength(std::uint64_t length, std::uint64_t samplesPerBucket) {
  length_ = length;
  // A bucket size of zero is taken as one sample per bucket.
  samplesPerBucket_ = std::max<std::uint64_t>(samplesPerBucket, 1);
  // Each bucket starts with min 1 above max -1. That is the "not reached yet" state, which
  // paintEvent skips until merged data fills it.
  buckets_.assign(BucketCountOf(length_, samplesPerBucket_), PeakBucket{1.0f, -1.0f});
  update();
}

void WaveformView::MergeBuckets(const WaveformBuckets& taken) {
  sundrel::MergeBuckets(buckets_, taken);
  update();
}

void WaveformView::SetVerdicts(WaveformVerdicts verdicts) {
  verdicts_ = std::move(verdicts);
  update();
}

void WaveformView::SetMarkers(std::uint64_t start, std::uint64_t end) {
  start_ = start;
  end_ = end;
  update();
}

void WaveformView::SetSections(const std::vector<SectionSpan>& sections) {
  sections_ = sections;
  update();
}

void WaveformView::SetPlayPosition(std::optional<std::uint64_t> sample) {
  playPosition_ = sample;
  update();
}

std::uint64_t WaveformView::SampleAt(int x) const {
  // The last pixel column maps to length_. The width is kept at least 1, so a zero- or one-pixel
  // widget never divides by zero. For example, width 101 and length 1000 give w = 100, so x = 50
  // yields sample 500. The long double product keeps length times x from overflowing 64 bits.
  const int w = std::max(width() - 1, 1);
  x = std::clamp(x, 0, w);
  return static_cast<std::uint64_t>(static_cast<long double>(length_) * x / w + 0.5L);
}

int WaveformView::XOf(std::uint64_t sample) const {
  // With no length there is no scale, so every sample maps to column 0.
  if (length_ == 0)
    return 0;
  const int w = std::max(width() - 1, 1);
  // Samples past the end are clamped to length_. For example, width 101, length 1000 and sample
  // 333 give 33.3 + 0.5, truncated to column 33.
  return static_cast<int>(static_cast<long double>(std::min(sample, length_)) * w / length_ + 0.5L);
}

void WaveformView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int w = width();
  const int h = height();
  painter.fillRect(rect(), kBackground);
  if (length_ == 0)
    return;
  auto shade = [&](const SectionSpan& span, const QColor& colour, int top, int bottom) {
    const int x0 = XOf(span.start);
    // Each span is at least one pixel wide, so a very short quiet passage still shows.
    const int x1 = std::max(XOf(span.start + span.length), x0 + 1);
    painter.fillRect(QRect(x0, top, x1 - x0, bottom - top), colour);
  };
  // The selection is shaded only while start lies before end; otherwise only the marker lines show
  // it.
  if (start_ < end_)
    shade({start_, end_ - start_}, kSelection, 0, h);
  if (verdicts_)
    for (const SectionSpan& span : verdicts_->quietPassages)
      shade(span, kQuiet, 0, h);

  // The envelope has one column per pixel. A column whose min exceeds its max has no data yet and
  // is skipped.
  const std::vector<PeakBucket> columns = EnvelopeColumns(buckets_, samplesPerBucket_, length_, w);
  const double mid = h / 2.0;
  // The scale leaves 2 pixels of margin at top and bottom. For example, h = 110 gives mid 55 and
  // scale 53, so a peak of 1.0 reaches y = 2.
  const double scale = (h - 4) / 2.0;
  painter.setPen(kEnvelope);
  for (int x = 0; x < w; ++x) {
    const PeakBucket& column = columns[static_cast<std::size_t>(x)];
    if (column.min > column.max)
      continue;
    const int top = static_cast<int>(mid - column.max * scale);
    const int bottom = static_cast<int>(mid - column.min * scale);
    // Taking the max keeps the line at least one point long.
    painter.drawLine(x, top, x, std::max(top, bottom));
  }

  if (verdicts_) {
    painter.setPen(QPen(kCut, 1, Qt::DashLine));
    // Starting at 1 draws a cut line at the start of every piece but the first, so there is no
    // line at the file's start.
    for (std::size_t i = 1; i < verdicts_->pieces.size(); ++i) {
      const int x = XOf(verdicts_->pieces[i].start);
      painter.drawLine(x, 0, x, h);
    }
  }
  // Listed sections as bars along the bottom, each a little apart from the next.
  for (const SectionSpan& span : sections_) {
    const int x0 = XOf(span.start);
    // The right edge is pulled in one pixel and the left edge pushed in one, so neighbouring
    // sections keep a gap between them.
    const int x1 = std::max(XOf(span.start + span.length) - 1, x0 + 1);
    painter.fillRect(QRect(x0 + 1, h - 7, x1 - x0 - 1, 6), kSection);
  }
  // The markers and then the play position are drawn last, so they stay on top of the shading and
  // the bars.
  painter.setPen(QPen(kStart, 2));
  painter.drawLine(XOf(start_), 0, XOf(start_), h);
  painter.setPen(QPen(kEnd, 2));
  painter.drawLine(XOf(end_), 0, XOf(end_), h);
  if (playPosition_) {
    painter.setPen(QPen(kPlay, 1));
    painter.drawLine(XOf(*playPosition_), 0, XOf(*playPosition_), h);
  }
}

void WaveformView::mousePressEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton || length_ == 0)
    return;
  const int x = static_cast<int>(event->position().x());
  const int toStart = std::abs(x - XOf(start_));
  const int toEnd = std::abs(x - XOf(end_));
  // On equal distance the marker on the side of the click wins.
  const bool start = toStart < toEnd || (toStart == toEnd && x < XOf(start_));
  dragging_ = start ? SectionMarker::kStart : SectionMarker::kEnd;
  // Emitting on the press means a single click moves the marker without any drag.
  emit markerMoved(*dragging_, SampleAt(x));
}

void WaveformView::mouseMoveEvent(QMouseEvent* event) {
  const int x = static_cast<int>(event->position().x());
  // Motion without the left button held moves nothing, even while dragging_ is still set.
  if (dragging_ && (event->buttons() & Qt::LeftButton))
    emit markerMoved(*dragging_, SampleAt(x));
  if (verdicts_) {
    // No level clears the text. A non-finite level is shown as silence.
    const std::optional<double> level = verdicts_->LevelDbAt(SampleAt(x));
    if (level)
      emit levelText(std::isfinite(*level) ? tr("Level: %1 dB").arg(*level, 0, 'f', 1)
                                           : tr("Level: silence"));
    else
      emit levelText(QString());
  }
}

void WaveformView::mouseReleaseEvent(QMouseEvent*) {
  // Any button's release ends the drag.
  dragging_.reset();
}

void WaveformView::leaveEvent(QEvent*) {
  emit levelText(QString());
}

}  // namespace sundrel
