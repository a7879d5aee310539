// The "Misc" panel (`CDSP`): what to do with an existing output, keep-awake, exact lengths,
// hiding the window, the VBR header and the tag kinds copied ("FileExists", "Disp", "Power",
// "AccLen", "HidWnd", "UpdateVBRHeader", "ID3v1", "ID3v2", "APE", "Lyrics3"), and "Reset".
#pragma once

#include <array>

#include "gui/panels/settings_panel.h"

class QCheckBox;
class QComboBox;
class QPushButton;

namespace sundrel::gui {

class CDSP : public CSettingsPanel {
  Q_OBJECT

 public:
  explicit CDSP(CSettings& settings, QWidget* parent = nullptr);

  QComboBox* fileExistsList() const { return fileExists_; }
  // The nine check boxes in the order of the settings named above ("Disp" first).
  QCheckBox* checkBox(int index) const { return checks_[static_cast<std::size_t>(index)]; }
  QPushButton* resetButton() const { return reset_; }

 signals:
  // "Reset" was pressed; the owner asks and resets (it holds the settings files).
  void resetRequested();

 protected:
  void LoadControls() override;

 private:
  QComboBox* fileExists_ = nullptr;
  std::array<QCheckBox*, 10> checks_ = {};
  QPushButton* reset_ = nullptr;
};

}  // namespace sundrel::gui
