// The strip beside the waveform: how the levels of the file's "Dur"-long windows spread over
// the "Db" scale (loud at the top), with the threshold of the verdicts marked, so that the
// user sees the quiet mode, the music's mode and where the threshold parts them.
//
// Threads: the user-interface thread.
#pragma once

#include <QWidget>
#include <optional>

#include "engine/tasks/threshold_choice.h"

namespace sundrel {

class LevelStrip : public QWidget {
  Q_OBJECT

 public:
  explicit LevelStrip(QWidget* parent = nullptr);

  void SetHistogram(const LevelHistogram& histogram, std::optional<double> thresholdDb);
  const LevelHistogram& Histogram() const { return histogram_; }
  std::optional<double> ThresholdDb() const { return thresholdDb_; }
  // The y of a level over the strip's height: the span shown runs from a little below the
  // quietest window to a little above the loudest one.
  int YOf(double db) const;

  QSize sizeHint() const override { return {90, 110}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  LevelHistogram histogram_;
  std::optional<double> thresholdDb_;
  double lowDb_ = -60;
  double highDb_ = 0;
};

}  // namespace sundrel
