// The "Joiner" panel: the joining mode, the mismatch checks of a lossless join (unchecking one
// of the first four asks first), the encoder settings of a lossy join and the silence put
// between the sources ("JoiMode", "JoiDec*", "Freq", "LameChannel", "Quality", "LameBits",
// "JoiSilLen").
#pragma once

#include <array>

#include "app/jobs/prompts.h"
#include "gui/panels/panel_controls.h"
#include "gui/panels/settings_panel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;

namespace sundrel::gui {

class CJoinTab : public CSettingsPanel {
  Q_OBJECT

 public:
  // `prompts` asks the question when a mismatch check is turned off.
  CJoinTab(CSettings& settings, IPromptsPort& prompts, QWidget* parent = nullptr);

  QComboBox* modeList() const { return mode_; }
  // The five "Do Not Join Files of Mismatched ..." boxes: frequency, channels, version,
  // layer, CBR/ABR/VBR mode.
  QCheckBox* mismatchBox(int index) const { return mismatch_[static_cast<std::size_t>(index)]; }
  QGroupBox* losslessGroup() const { return lossless_; }
  QGroupBox* lossyGroup() const { return lossy_; }
  QComboBox* frequencyList() const { return freq_; }
  QComboBox* channelList() const { return channel_; }
  QComboBox* qualityList() const { return quality_; }
  QComboBox* presetList() const { return preset_; }
  QTimeEdit* silencePicker() const { return silence_; }

 protected:
  void LoadControls() override;

 private:
  void EnableForMode();

  IPromptsPort& prompts_;
  QComboBox* mode_ = nullptr;
  QGroupBox* lossless_ = nullptr;
  QGroupBox* lossy_ = nullptr;
  std::array<QCheckBox*, 5> mismatch_ = {};
  QComboBox* freq_ = nullptr;
  QComboBox* channel_ = nullptr;
  QComboBox* quality_ = nullptr;
  QComboBox* preset_ = nullptr;
  QTimeEdit* silence_ = nullptr;
};

}  // namespace sundrel::gui
