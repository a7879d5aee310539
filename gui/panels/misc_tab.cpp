/*
 * Builds the Misc panel. It has a drop-down for what to do when an output file already exists, ten
 * check boxes each tied to one bool field of the live settings record, and a Reset button. The
 * kChecks table drives the check boxes: the constructor makes one box per row, lays the boxes out
 * by index, and connects each one so a toggle writes its field through the row's member pointer
 * and reports the row's key. LoadControls reads the same fields back under the loading guard, so
 * filling the controls writes nothing. Reset only emits resetRequested; the owner does the
 * resetting.
 */
#include "gui/panels/misc_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include "app/jobs/panel_choices.h"
#include "gui/panels/panel_controls.h"

namespace sundrel::gui {

namespace {

// One check box: its label, the bool field it writes, and the settings key reported when it
// changes. The order of kChecks fixes each box's index in checks_ and in the row and column tables
// below.
struct MiscCheck {
  const char* text;
  bool CSettings::*field;
  const char* key;
};

// In these labels "&&" shows a single '&' rather than marking a shortcut letter.
constexpr std::array<MiscCheck, 10> kChecks = {{
    {"Avoid Monitor Turning Off", &CSettings::keepDisplayOn, "Disp"},
    {"Avoid System Entering Suspended Mode", &CSettings::keepSystemAwake, "Power"},
    {"Check Accurate File Length, Slow", &CSettings::measureExactLength, "AccLen"},
    {"Hide Main Window When Working", &CSettings::hideWindowDuringJob, "HidWnd"},
    {"Always Write VBR Header", &CSettings::alwaysWriteVBRHeader, "UpdateVBRHeader"},
    {"Copy && Save ID3v1 Tag", &CSettings::copyId3v1, "ID3v1"},
    {"Copy && Save ID3v2 Tag", &CSettings::copyId3v2, "ID3v2"},
    {"Copy && Save APE Tag", &CSettings::copyApe, "APE"},
    {"Copy && Save Lyrics3 Tag", &CSettings::copyLyrics3, "Lyrics3"},
    {"Gapless Pieces (Overlapping Frames, Exact Playback)", &CSettings::gapless, "Gapless"},
}};

}  // namespace

CDSP::CDSP(CSettings& settings, QWidget* parent) : CSettingsPanel(settings, parent) {
  fileExists_ = new QComboBox(this);
  FillList(fileExists_, FileExistsItems());
  for (std::size_t i = 0; i < kChecks.size(); ++i)
    checks_[i] = new QCheckBox(QString::fromLatin1(kChecks[i].text), this);
  // Indexes 2 and 9 are the accurate-length and gapless rows of kChecks, so reordering the table
  // means moving these tooltips too.
  checks_[2]->setToolTip("Enable this option to check accurate length frame by frame");
  checks_[9]->setToolTip(
      "Each MP3 piece also holds a few frames of its neighbours and a LAME tag that tells\n"
      "players to skip them, so the pieces decode to exactly the source's samples");
  reset_ = new QPushButton("Reset", this);
  reset_->setAutoDefault(false);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(16);
  grid->setVerticalSpacing(3);
  auto* existsLine = new QHBoxLayout;
  existsLine->setSpacing(6);
  existsLine->addWidget(new QLabel("If File Already Exists:", this));
  existsLine->addWidget(fileExists_);
  existsLine->addStretch();
  grid->addLayout(existsLine, 0, 0, 1, 2);
  // Job behaviour in the first column, what outputs hold in the second.
  const int column[10] = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2};
  // Box i goes to row[i], column[i]. The four job-behaviour boxes fill rows 1-4 of column 0 under
  // the drop-down, the five header and tag boxes fill rows 0-4 of column 1, and gapless sits in
  // row 0 of column 2.
  const int row[10] = {1, 2, 3, 4, 0, 1, 2, 3, 4, 0};
  for (std::size_t i = 0; i < kChecks.size(); ++i)
    grid->addWidget(checks_[i], row[i], column[i]);
  grid->addWidget(reset_, 4, 3, Qt::AlignRight | Qt::AlignBottom);
  // Column 2 and row 5 take the spare space so the controls stay packed at the top left, with
  // Reset in the bottom row of column 3.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(5, 1);

  connect(fileExists_, &QComboBox::currentIndexChanged, this, [this](int index) {
    // Index -1 means no item is selected, and nothing is written then.
    if (loading() || index < 0)
      return;
    settings_.whenOutputExists = static_cast<std::int16_t>(index);
    Changed("FileExists");
  });
  for (std::size_t i = 0; i < kChecks.size(); ++i) {
    connect(checks_[i], &QCheckBox::toggled, this, [this, i](bool on) {
      if (loading())
        return;
      // Each handler captured its own i by value, so it writes only its own row's field and
      // reports only that row's key.
      settings_.*kChecks[i].field = on;
      Changed(kChecks[i].key);
    });
  }
  connect(reset_, &QPushButton::clicked, this, &CDSP::resetRequested);

  Load();
}

void CDSP::LoadControls() {
  // A stored value outside 0-2 leaves no item selected rather than showing a wrong choice.
  fileExists_->setCurrentIndex(settings_.whenOutputExists >= 0 && settings_.whenOutputExists < 3
                                   ? settings_.whenOutputExists
                                   : -1);
  for (std::size_t i = 0; i < kChecks.size(); ++i)
    checks_[i]->setChecked(settings_.*kChecks[i].field);
}

}  // namespace sundrel::gui
