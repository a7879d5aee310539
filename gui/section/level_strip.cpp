/*
 * Paints a horizontal histogram of window levels, one bar per non-empty bin, against a vertical dB
 * axis, then draws the threshold as a dashed line labelled with its value. SetHistogram stores the
 * data, derives the shown span from the occupied bins and the threshold, and schedules a repaint.
 * paintEvent and YOf both read lowDb_ and highDb_, so what they draw follows the span of the last
 * SetHistogram call.
 */
#include "gui/section/level_strip.h"

#include <QPainter>
#include <algorithm>
#include <cmath>

namespace sundrel {

namespace {
const QColor kBackground(24, 28, 36);
const QColor kBars(96, 170, 230);
const QColor kThreshold(255, 90, 90);
const QColor kText(220, 220, 220);
// Headroom above and below the outermost occupied bins and the threshold, so that neither sits on
// the strip's edge.
constexpr double kMarginDb = 3.0;
}  // namespace

LevelStrip::LevelStrip(QWidget* parent) : QWidget(parent) {
  setMinimumSize(70, 80);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
  setToolTip(
      tr("The loudest level of every stretch as long as the quiet a cut needs, and the "
         "threshold between the quiet passages and the music"));
}

void LevelStrip::SetHistogram(const LevelHistogram& histogram, std::optional<double> thresholdDb) {
  histogram_ = histogram;
  thresholdDb_ = thresholdDb;
  // first and last bracket the non-empty bins. With every count zero, last stays -1 and the
  // previous span is kept. Example: bins 3 to 10 occupied give a span from BinLowDb(3) - 3 to
  // BinLowDb(11) + 3.
  int first = kLevelBins;
  int last = -1;
  for (int i = 0; i < kLevelBins; ++i) {
    if (histogram_.counts[static_cast<std::size_t>(i)] > 0) {
      first = std::min(first, i);
      last = i;
    }
  }
  if (last >= 0) {
    lowDb_ = LevelHistogram::BinLowDb(first) - kMarginDb;
    highDb_ = LevelHistogram::BinLowDb(last + 1) + kMarginDb;
  }
  // The threshold widens the span where it falls outside it, so its line always lies inside the
  // strip.
  if (thresholdDb_) {
    lowDb_ = std::min(lowDb_, *thresholdDb_ - kMarginDb);
    highDb_ = std::max(highDb_, *thresholdDb_ + kMarginDb);
  }
  update();
}

int LevelStrip::YOf(double db) const {
  const double h = std::max(height() - 1, 1);
  // The divisor is at least 1 dB, which guards against a zero span. The share is clamped, so a
  // level outside the span pins to the top or bottom edge. Example: low -60, high 0 and height 101
  // give h 100; -30 dB has share 0.5, which gives y 50.
  const double share = (db - lowDb_) / std::max(highDb_ - lowDb_, 1.0);
  return static_cast<int>(std::lround(h - std::clamp(share, 0.0, 1.0) * h));
}

void LevelStrip::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), kBackground);
  if (histogram_.windows == 0)
    return;
  // Bar lengths on a logarithmic scale: a few seconds of gaps stand beside minutes of music.
  std::uint32_t most = 1;
  for (std::uint32_t n : histogram_.counts)
    most = std::max(most, n);
  // most starts at 1, so full is never zero. log1p gives a count of 1 a short but visible bar and
  // gives the largest count the full width w.
  const double full = std::log1p(static_cast<double>(most));
  const int w = width() - 2;
  for (int i = 0; i < kLevelBins; ++i) {
    const std::uint32_t n = histogram_.counts[static_cast<std::size_t>(i)];
    if (n == 0)
      continue;
    const int top = YOf(LevelHistogram::BinLowDb(i + 1));
    // A bin whose edges round to the same y still gets a bar one pixel high.
    const int bottom = std::max(YOf(LevelHistogram::BinLowDb(i)), top + 1);
    const int length =
        std::max(1, static_cast<int>(std::lround(w * std::log1p(static_cast<double>(n)) / full)));
    painter.fillRect(QRect(1, top, length, bottom - top), kBars);
  }
  if (thresholdDb_) {
    const int y = YOf(*thresholdDb_);
    painter.setPen(QPen(kThreshold, 1, Qt::DashLine));
    painter.drawLine(0, y, width(), y);
    painter.setPen(kText);
    const QString text = QString::number(*thresholdDb_, 'f', 1) + " dB";
    // On the lower half the label sits above the line, otherwise below it, so the text stays
    // inside the strip.
    const int textY = y > height() / 2 ? y - 3 : y + fontMetrics().ascent() + 2;
    painter.drawText(width() - fontMetrics().horizontalAdvance(text) - 2, textY, text);
  }
}

}  // namespace sundrel
