// The "Task" panel: how many tasks run at once and at what priority, what happens when all
// are done ("Concurrent", "Pri", "Act", "Countdown", "Play", "Beep", "DisPara"), with the
// warning shown while the chosen concurrency is more than recommended.
#pragma once

#include "gui/panels/settings_panel.h"

class QCheckBox;
class QComboBox;
class QLabel;

namespace sundrel::gui {

class CTaskTab : public CSettingsPanel {
  Q_OBJECT

 public:
  // `processorCount`: the machine's logical processors (the recommendation depends on it).
  CTaskTab(CSettings& settings, int processorCount, QWidget* parent = nullptr);

  QComboBox* concurrencyList() const { return concurrent_; }
  QComboBox* priorityList() const { return pri_; }
  QComboBox* afterDoneList() const { return act_; }
  QCheckBox* showCountdown() const { return countdown_; }
  QCheckBox* playSound() const { return play_; }
  QComboBox* beepList() const { return beep_; }
  QCheckBox* disableParallelJoining() const { return disPara_; }
  QLabel* warning() const { return warning_; }

 protected:
  void LoadControls() override;

 private:
  void ShowDependents();

  int processorCount_;
  QComboBox* concurrent_ = nullptr;
  QComboBox* pri_ = nullptr;
  QComboBox* act_ = nullptr;
  QCheckBox* countdown_ = nullptr;
  QCheckBox* play_ = nullptr;
  QComboBox* beep_ = nullptr;
  QCheckBox* disPara_ = nullptr;
  QLabel* warning_ = nullptr;
};

}  // namespace sundrel::gui
