// The "Grouping" panel: the limits of the computed groupings ("GrpCount", "GrpLength",
// "GrpSize" shown in "GrpSizeUnit").
#pragma once

#include "gui/panels/panel_controls.h"
#include "gui/panels/settings_panel.h"

class QComboBox;
class QLineEdit;

namespace sundrel::gui {

class CGroupTab : public CSettingsPanel {
  Q_OBJECT

 public:
  explicit CGroupTab(CSettings& settings, QWidget* parent = nullptr);

  CNumberEdit* countEdit() const { return count_; }
  QTimeEdit* lengthPicker() const { return length_; }
  QLineEdit* sizeEdit() const { return size_; }
  QComboBox* sizeUnit() const { return unit_; }

 protected:
  void LoadControls() override;

 private:
  void ShowLength();
  void ShowSize();

  CNumberEdit* count_ = nullptr;
  QTimeEdit* length_ = nullptr;
  QLineEdit* size_ = nullptr;
  QComboBox* unit_ = nullptr;
};

}  // namespace sundrel::gui
