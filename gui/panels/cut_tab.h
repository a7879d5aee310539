// The "Cutter" panel: the cut mode and the values of each mode ("Mode", "Length", "Count",
// "Size" with "SizeUnit", "OvrDur", "Db", "DbAuto", "Dur", "MinDur", "DelSil", "Stop", "Start",
// "End").
#pragma once

#include "gui/panels/panel_controls.h"
#include "gui/panels/settings_panel.h"

// Forward declarations suffice because this header only holds pointers to these Qt types.
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;

namespace sundrel::gui {

// BuildControls creates every control with the panel as parent, so Qt deletes them along with the
// panel. The pointers stay null only until the constructor has run.
class CCutTab : public CSettingsPanel {
  Q_OBJECT

 public:
  // Builds the controls, connects them and fills them from the settings, in that order.
  explicit CCutTab(CSettings& settings, QWidget* parent = nullptr);

  // The controls, for the tests and the window's shortcuts.
  QRadioButton* modeButton(int mode) const { return modes_[mode]; }
  QTimeEdit* lengthPicker() const { return lengthPicker_; }
  CNumberEdit* lengthMs() const { return lengthMs_; }
  CNumberEdit* countEdit() const { return count_; }
  QLineEdit* sizeEdit() const { return size_; }
  QComboBox* sizeUnit() const { return sizeUnit_; }
  CTenthsEdit* overlapEdit() const { return overlap_; }
  CTenthsEdit* dbEdit() const { return db_; }
  QCheckBox* autoThreshold() const { return dbAuto_; }
  CTenthsEdit* durationEdit() const { return dur_; }
  CTenthsEdit* minLengthEdit() const { return minDur_; }
  QCheckBox* deleteSilence() const { return delSil_; }
  QCheckBox* stopIfNone() const { return stop_; }
  QTimeEdit* startPicker() const { return startPicker_; }
  CNumberEdit* startMs() const { return startMs_; }
  QTimeEdit* endPicker() const { return endPicker_; }
  CNumberEdit* endMs() const { return endMs_; }

 protected:
  // Copies settings_ into every control, then sets which controls are enabled.
  void LoadControls() override;

 private:
  void BuildControls();
  void Connect();
  // Reads cutMode and autoThreshold, so it must run again after either one changes.
  void EnableForMode();
  void ShowLength();
  void ShowSize();
  void ShowStartEnd();

  QButtonGroup* modeGroup_ = nullptr;
  // Indexed by cut mode, the same number that serves as each button's id in modeGroup_.
  QRadioButton* modes_[5] = {};
  QTimeEdit* lengthPicker_ = nullptr;
  CNumberEdit* lengthMs_ = nullptr;
  CNumberEdit* count_ = nullptr;
  QLineEdit* size_ = nullptr;
  QComboBox* sizeUnit_ = nullptr;
  QLabel* overlapLabel_ = nullptr;
  CTenthsEdit* overlap_ = nullptr;
  QLabel* overlapSecs_ = nullptr;
  // Greyed whenever dbAuto_ is checked, while still holding the last fixed threshold.
  CTenthsEdit* db_ = nullptr;
  QCheckBox* dbAuto_ = nullptr;
  QLabel* dbLabel_ = nullptr;
  CTenthsEdit* dur_ = nullptr;
  QLabel* durSecs_ = nullptr;
  QLabel* minDurLabel_ = nullptr;
  CTenthsEdit* minDur_ = nullptr;
  QCheckBox* delSil_ = nullptr;
  QCheckBox* stop_ = nullptr;
  QLabel* startLabel_ = nullptr;
  QTimeEdit* startPicker_ = nullptr;
  CNumberEdit* startMs_ = nullptr;
  QLabel* endLabel_ = nullptr;
  QTimeEdit* endPicker_ = nullptr;
  CNumberEdit* endMs_ = nullptr;
};

}  // namespace sundrel::gui
