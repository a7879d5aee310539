/*
 * Builds the joiner settings panel: a joining mode list and a silence picker on top, then a box of
 * five lossless mismatch checks beside a box of encoder lists for lossy joins. The constructor
 * lays out the controls and connects handlers that each store one settings_ field and call Changed
 * with its key, unless loading() is true. It ends with Load. LoadControls fills the controls from
 * settings_, and EnableForMode enables the boxes the mode uses. One table drives the mismatch
 * checks, and turning off any of the first four asks the user through prompts_ before anything is
 * stored.
 */
#include "gui/panels/join_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/jobs/panel_choices.h"

namespace sundrel::gui {

namespace {

// One row per mismatch box: its label, the bool field it stores, the key passed to Changed, and
// whether unchecking it asks first.
struct MismatchCheck {
  const char* text;
  bool CSettings::*field;
  const char* key;
  bool asks;  // unchecking asks whether the user means it
};

// Building, connecting and loading all walk this table in the same order, so index i ties
// mismatch_[i] to its field and key. The bitrate mode row is the only one that does not ask.
constexpr std::array<MismatchCheck, 5> kMismatchChecks = {{
    {"Do Not Join Files of Mismatched Sampling Frequency", &CSettings::joinMatchRate, "JoiDecFreq",
     true},
    {"Do Not Join Files of Mismatched Channel Count", &CSettings::joinMatchChannels, "JoiDecChan",
     true},
    {"Do Not Join Files of Mismatched MPEG Version", &CSettings::joinMatchVersion, "JoiDecVer",
     true},
    {"Do Not Join Files of Mismatched MPEG Layer", &CSettings::joinMatchLayer, "JoiDecLayer", true},
    {"Do Not Join Files of Mismatched CBR, ABR, VBR Mode", &CSettings::joinMatchBitrateMode,
     "JoiDecCAV", false},
}};

// An index outside the list shows no item (-1), and the list handlers ignore -1, so a bad stored
// value is not written back through them.
void ShowIndex(QComboBox* list, int index) {
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

// prompts_ is kept as a reference, so the prompts object must outlive the panel.
CJoinTab::CJoinTab(CSettings& settings, IPromptsPort& prompts, QWidget* parent)
    : CSettingsPanel(settings, parent), prompts_(prompts) {
  mode_ = new QComboBox(this);
  FillList(mode_, JoinModeItems());
  silence_ = MakeTimePicker("mm:ss", this);
  silence_->setToolTip(
      "Valid from 00:00 to 59:59.   00:00 means that the application does NOT insert silence "
      "frames");

  lossless_ = new QGroupBox("Lossless Joining Settings", this);
  auto* checks = new QVBoxLayout(lossless_);
  checks->setContentsMargins(8, 4, 8, 4);
  checks->setSpacing(1);
  for (std::size_t i = 0; i < kMismatchChecks.size(); ++i) {
    mismatch_[i] = new QCheckBox(QString::fromLatin1(kMismatchChecks[i].text), lossless_);
    checks->addWidget(mismatch_[i]);
  }
  checks->addStretch();

  lossy_ = new QGroupBox("Lame MP3 Encoder Settings for Lossy Joining Only", this);
  auto* lame = new QFormLayout(lossy_);
  lame->setContentsMargins(8, 4, 8, 4);
  lame->setVerticalSpacing(3);
  freq_ = new QComboBox(lossy_);
  FillList(freq_, FrequencyItems());
  channel_ = new QComboBox(lossy_);
  FillList(channel_, ChannelItems());
  quality_ = new QComboBox(lossy_);
  FillList(quality_, QualityItems());
  preset_ = new QComboBox(lossy_);
  FillList(preset_, PresetItems());
  preset_->setMaxVisibleItems(16);
  lame->addRow("Frequency:", freq_);
  lame->addRow("Channel:", channel_);
  lame->addRow("Quality:", quality_);
  lame->addRow("Preset:", preset_);

  auto* top = new QHBoxLayout;
  top->addWidget(new QLabel("Joining Mode:", this));
  top->addWidget(mode_);
  top->addSpacing(24);
  top->addWidget(new QLabel("Insert Silence Between Source Files (MM:SS):", this));
  top->addWidget(silence_);
  top->addStretch();

  auto* groups = new QHBoxLayout;
  groups->addWidget(lossless_, 1);
  groups->addWidget(lossy_, 1);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(8, 6, 8, 6);
  column->setSpacing(4);
  column->addLayout(top);
  column->addLayout(groups, 1);

  connect(mode_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading() || index < 0)
      return;
    settings_.joinMode = static_cast<std::int16_t>(index);
    EnableForMode();
    Changed("JoiMode");
  });
  for (std::size_t i = 0; i < kMismatchChecks.size(); ++i) {
    connect(mismatch_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      if (loading())
        return;
      const MismatchCheck& check = kMismatchChecks[i];
      // When the user declines, the box is put back to checked, the field is left as it was, and
      // Changed is not called.
      if (!on && check.asks && !ConfirmMismatchUncheck(prompts_)) {
        Show([this, i] { mismatch_[i]->setChecked(true); });
        return;
      }
      settings_.*check.field = on;
      Changed(check.key);
    });
  }
  // Connects one encoder list to one int16 field; the list index is stored as is.
  const auto list = [this](QComboBox* box, std::int16_t CSettings::*field, const char* key) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, field, key](int index) {
      if (loading() || index < 0)
        return;
      settings_.*field = static_cast<std::int16_t>(index);
      Changed(key);
    });
  };
  list(freq_, &CSettings::encoderSampleRate, "Freq");
  list(channel_, &CSettings::encoderChannelMode, "LameChannel");
  list(quality_, &CSettings::encoderQuality, "Quality");
  list(preset_, &CSettings::encoderPreset, "LameBits");
  connect(silence_, &QTimeEdit::timeChanged, this, [this](QTime time) {
    if (loading())
      return;
    // Hours are ignored because the picker shows only minutes and seconds.
    settings_.joinSilenceSeconds = SilenceLengthFromClock(time.minute(), time.second());
    Changed("JoiSilLen");
  });

  Load();
}

void CJoinTab::LoadControls() {
  ShowIndex(mode_, settings_.joinMode);
  for (std::size_t i = 0; i < kMismatchChecks.size(); ++i)
    mismatch_[i]->setChecked(settings_.*kMismatchChecks[i].field);
  ShowIndex(freq_, settings_.encoderSampleRate);
  ShowIndex(channel_, settings_.encoderChannelMode);
  ShowIndex(quality_, settings_.encoderQuality);
  ShowIndex(preset_, settings_.encoderPreset);
  // Clamped to kMaxSilenceSeconds before being split into minutes and seconds; for example, 125
  // seconds shows as 02:05.
  const std::uint32_t silence = std::min(settings_.joinSilenceSeconds, kMaxSilenceSeconds);
  silence_->setTime(QTime(0, static_cast<int>(silence / 60), static_cast<int>(silence % 60)));
  EnableForMode();
}

// Disabling a group box disables every control inside it, so one flag greys all of its checks or
// lists.
void CJoinTab::EnableForMode() {
  const JoinControls on = JoinControlsFor(settings_.joinMode);
  lossless_->setEnabled(on.lossless);
  lossy_->setEnabled(on.lossy);
}

}  // namespace sundrel::gui
