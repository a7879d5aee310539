/*
 * Builds the cutter settings panel and keeps it in step with settings_. The panel has five
 * exclusive mode buttons, and each mode's inputs sit on the same grid row as its button. The
 * constructor runs BuildControls, Connect and Load in that order. LoadControls copies settings_
 * into the controls. Each handler that Connect installs returns at once while loading() is true;
 * otherwise it writes one settings_ field and calls Changed with that field's key. The Show
 * helpers put a stored value back into its controls, and EnableForMode greys the inputs the
 * current mode does not use.
 */
#include "gui/panels/cut_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

#include "app/jobs/panel_choices.h"

namespace sundrel::gui {

namespace {

// Lays out one mode row: the radio button goes in column 0, and the returned horizontal layout
// goes in column 1 to receive that mode's inputs from the caller.
QHBoxLayout* Row(QGridLayout* grid, int row, QRadioButton* button) {
  grid->addWidget(button, row, 0);
  auto* line = new QHBoxLayout;
  line->setSpacing(4);
  grid->addLayout(line, row, 1);
  return line;
}

}  // namespace

// Connect needs the widgets that BuildControls makes, and Load comes last so the freshly connected
// controls are filled from settings_.
CCutTab::CCutTab(CSettings& settings, QWidget* parent) : CSettingsPanel(settings, parent) {
  BuildControls();
  Connect();
  Load();
}

void CCutTab::BuildControls() {
  // The group is exclusive by default, so checking one mode button unchecks the others. Each
  // button's id is its index in modes_, which is also the value stored in settings_.cutMode.
  modeGroup_ = new QButtonGroup(this);
  const char* modeTexts[5] = {
      "Cut into Specified Time Length (HH:MM:SS:MS) Clips:",
      "Cut into Specified Count of Equal Length Clips:",
      "Cut into Specified File Size Clips:",
      "Cut According to Amplitude: Cut if Amplitude is Below",
      "Batch Section Mode(HH:MM:SS:MS),",
  };
  for (int mode = 0; mode < 5; ++mode) {
    modes_[mode] = new QRadioButton(QString::fromLatin1(modeTexts[mode]), this);
    modeGroup_->addButton(modes_[mode], mode);
  }
  // Index 3 is the amplitude mode, whose row holds the threshold and silence duration controls.
  modes_[3]->setToolTip(
      "Tips: if the source file is from a CD album of merged tracks, a typical value of the "
      "threshold is -30 to -20 dB, a typical value of the duration is 2 to 10 secs.");

  // The picker shows whole seconds only. The millisecond part lives in lengthMs_, and the two
  // together make one piece length.
  lengthPicker_ = MakeTimePicker("HH:mm:ss", this);
  lengthPicker_->setToolTip("Valid from 00:00:01:000 to 23:59:59:999");
  lengthMs_ = new CNumberEdit(0, 999, 3, this);
  count_ = new CNumberEdit(2, 10000, 0, this);
  count_->setToolTip("Valid from 2 to 10000");
  size_ = new QLineEdit(this);
  size_->setToolTip("Valid from 0.001 to 4096 MB");
  sizeUnit_ = new QComboBox(this);
  FillList(sizeUnit_, SizeUnitItems());
  overlapLabel_ = new QLabel("Overlapping:", this);
  overlap_ = new CTenthsEdit(0, 3000, this);
  overlap_->setToolTip(
      "Overlapping cutting is helpful to recall where you stop last time, 0 means no "
      "overlapping");
  overlapSecs_ = new QLabel("Secs", this);
  db_ = new CTenthsEdit(-1000, 0, this);
  dbAuto_ = new QCheckBox("Auto", this);
  dbAuto_->setToolTip(
      "Choose the threshold from each file's levels, between its noise floor and its music; "
      "the log names the threshold chosen");
  dbLabel_ = new QLabel("dB  for Over", this);
  dur_ = new CTenthsEdit(10, 3000, this);
  durSecs_ = new QLabel("Secs", this);
  minDurLabel_ = new QLabel("Minimium Length:", this);
  minDur_ = new CTenthsEdit(0, 3000, this);
  minDur_->setToolTip("Enable this feature to avoid generating too short \"in-track\" sections");
  delSil_ = new QCheckBox("Delete Silence", this);
  stop_ = new QCheckBox("Stop if no Cutting Point Found", this);
  startLabel_ = new QLabel("Start:", this);
  startPicker_ = MakeTimePicker("HH:mm:ss", this);
  startMs_ = new CNumberEdit(0, 999, 3, this);
  endLabel_ = new QLabel("End:", this);
  endPicker_ = MakeTimePicker("HH:mm:ss", this);
  endMs_ = new CNumberEdit(0, 999, 3, this);

  // These edits share a minimum width so their numbers stay readable when the grid squeezes column
  // 1.
  for (QWidget* edit : std::initializer_list<QWidget*>{lengthMs_, startMs_, endMs_, overlap_, db_,
                                                       dur_, minDur_, count_})
    edit->setMinimumWidth(70);
  size_->setMaximumWidth(120);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(3);

  QHBoxLayout* line = Row(grid, 0, modes_[0]);
  line->addWidget(lengthPicker_);
  line->addWidget(lengthMs_);
  line->addSpacing(24);
  line->addWidget(overlapLabel_);
  line->addWidget(overlap_);
  line->addWidget(overlapSecs_);
  line->addStretch();

  line = Row(grid, 1, modes_[1]);
  line->addWidget(count_);
  line->addStretch();

  line = Row(grid, 2, modes_[2]);
  line->addWidget(size_);
  line->addWidget(sizeUnit_);
  line->addStretch();

  line = Row(grid, 3, modes_[3]);
  line->addWidget(dbAuto_);
  line->addWidget(db_);
  line->addWidget(dbLabel_);
  line->addWidget(dur_);
  line->addWidget(durSecs_);
  line->addStretch();

  // Row 4 has no radio button. Column 0 holds the amplitude mode's two check boxes, indented 22
  // pixels so they sit under its button, and column 1 holds the minimum length.
  auto* amplitude = new QHBoxLayout;
  amplitude->setContentsMargins(22, 0, 0, 0);
  amplitude->setSpacing(4);
  amplitude->addWidget(delSil_);
  amplitude->addSpacing(16);
  amplitude->addWidget(stop_);
  amplitude->addStretch();
  grid->addLayout(amplitude, 4, 0);
  line = new QHBoxLayout;
  line->setSpacing(4);
  line->addWidget(minDurLabel_);
  line->addWidget(minDur_);
  line->addStretch();
  grid->addLayout(line, 4, 1);

  line = Row(grid, 5, modes_[4]);
  line->addWidget(startLabel_);
  line->addWidget(startPicker_);
  line->addWidget(startMs_);
  line->addSpacing(24);
  line->addWidget(endLabel_);
  line->addWidget(endPicker_);
  line->addWidget(endMs_);
  line->addStretch();

  // Column 1 takes the spare width and the empty row 6 takes the spare height, so the rows stay
  // packed at the top left.
  grid->setColumnStretch(1, 1);
  grid->setRowStretch(6, 1);
}

void CCutTab::Connect() {
  // idClicked reports the id given in addButton, so clicking the count button stores cutMode 1.
  // Only user clicks emit it; the setChecked calls in LoadControls do not.
  connect(modeGroup_, &QButtonGroup::idClicked, this, [this](int mode) {
    if (loading())
      return;
    settings_.cutMode = static_cast<std::int16_t>(mode);
    EnableForMode();
    Changed("Mode");
  });

  // The picker and the millisecond edit both feed this one handler, and PickedClock joins them, so
  // changing either part rewrites the whole pieceLengthMs.
  const auto storeLength = [this] {
    if (loading())
      return;
    settings_.pieceLengthMs = PieceLengthFromClock(PickedClock(lengthPicker_, lengthMs_->value()));
    Changed("Length");
  };
  connect(lengthPicker_, &QTimeEdit::timeChanged, this, storeLength);
  connect(lengthMs_, &QSpinBox::valueChanged, this, storeLength);
  // When editing ends, the controls are refilled from pieceLengthMs, so they show the length as
  // PieceLengthFromClock stored it rather than as typed.
  connect(lengthPicker_, &QTimeEdit::editingFinished, this, [this] { ShowLength(); });
  connect(lengthMs_, &QSpinBox::editingFinished, this, [this] { ShowLength(); });

  connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
    if (loading())
      return;
    settings_.pieceCount = PieceCountFromTyped(value);
    Changed("Count");
  });

  // Each keystroke is parsed in the unit currently stored. The text is only reformatted once
  // editing finishes, so partial input is not rewritten while the user types.
  connect(size_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (loading())
      return;
    settings_.pieceSizeMb = PieceSizeFromTyped(Std8(text), settings_.pieceSizeUnit);
    Changed("Size");
  });
  connect(size_, &QLineEdit::editingFinished, this, [this] { ShowSize(); });
  connect(sizeUnit_, &QComboBox::currentIndexChanged, this, [this](int unit) {
    // Index -1 comes from a cleared list and has no unit to store.
    if (loading() || unit < 0)
      return;
    // The unit is stored before ShowSize because FormatSizeInUnit reads it; pieceSizeMb itself
    // stays the same, and only its text changes to the new unit.
    settings_.pieceSizeUnit = static_cast<std::int16_t>(unit);
    ShowSize();
    Changed("SizeUnit");
  });

  // Connects one tenths edit to one double field of CSettings through a pointer to member. The key
  // is a string literal, so copying the pointer into the handler is enough.
  const auto tenths = [this](CTenthsEdit* edit, double CSettings::*field, bool belowOneIsNone,
                             const char* key) {
    connect(edit, &QDoubleSpinBox::valueChanged, this, [=, this] {
      if (loading())
        return;
      const int position = edit->position();
      settings_.*field =
          belowOneIsNone ? SecondsOrNoneFromTenths(position) : ValueFromTenths(position);
      Changed(key);
    });
  };
  // Overlap and minimum length convert through SecondsOrNoneFromTenths; the threshold and silence
  // duration convert through ValueFromTenths.
  tenths(overlap_, &CSettings::overlapSeconds, true, "OvrDur");
  tenths(db_, &CSettings::thresholdDb, false, "Db");
  tenths(dur_, &CSettings::silenceSeconds, false, "Dur");
  tenths(minDur_, &CSettings::minPieceSeconds, true, "MinDur");

  connect(dbAuto_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading())
      return;
    settings_.autoThreshold = on;
    // Whether the threshold edit is enabled depends on autoThreshold, so the enabled states are
    // recomputed.
    EnableForMode();
    Changed("DbAuto");
  });
  connect(delSil_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading())
      return;
    settings_.deleteSilence = on;
    Changed("DelSil");
  });
  connect(stop_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading())
      return;
    settings_.stopIfNoCutPoint = on;
    Changed("Stop");
  });

  // Start and end follow the same two-part pattern as the length, but go through JoinMilliseconds
  // instead of the length's own conversion.
  const auto storeStart = [this] {
    if (loading())
      return;
    settings_.sectionStartMs = JoinMilliseconds(PickedClock(startPicker_, startMs_->value()));
    Changed("Start");
  };
  connect(startPicker_, &QTimeEdit::timeChanged, this, storeStart);
  connect(startMs_, &QSpinBox::valueChanged, this, storeStart);
  const auto storeEnd = [this] {
    if (loading())
      return;
    settings_.sectionEndMs = JoinMilliseconds(PickedClock(endPicker_, endMs_->value()));
    Changed("End");
  };
  connect(endPicker_, &QTimeEdit::timeChanged, this, storeEnd);
  connect(endMs_, &QSpinBox::valueChanged, this, storeEnd);
}

void CCutTab::LoadControls() {
  // cutMode indexes modes_ directly, so only 0 to 4 may be used as an index.
  if (settings_.cutMode >= 0 && settings_.cutMode < 5) {
    modes_[settings_.cutMode]->setChecked(true);
  } else {
    // A mode no button stands for (a damaged settings file): none is checked.
    modeGroup_->setExclusive(false);
    for (QRadioButton* button : modes_)
      button->setChecked(false);
    modeGroup_->setExclusive(true);
  }
  ShowLength();
  count_->setValue(settings_.pieceCount);
  // A stored unit outside 0 to 2 is shown as item 1.
  sizeUnit_->setCurrentIndex(
      settings_.pieceSizeUnit >= 0 && settings_.pieceSizeUnit < 3 ? settings_.pieceSizeUnit : 1);
  ShowSize();
  overlap_->setPosition(TenthsFromValue(settings_.overlapSeconds));
  db_->setPosition(TenthsFromValue(settings_.thresholdDb));
  dur_->setPosition(TenthsFromValue(settings_.silenceSeconds));
  minDur_->setPosition(TenthsFromValue(settings_.minPieceSeconds));
  dbAuto_->setChecked(settings_.autoThreshold);
  delSil_->setChecked(settings_.deleteSilence);
  stop_->setChecked(settings_.stopIfNoCutPoint);
  ShowStartEnd();
  // Enabled states come last, once every control reflects settings_, including autoThreshold.
  EnableForMode();
}

void CCutTab::ShowLength() {
  Show([this] {
    const ClockParts parts = PickerClock(settings_.pieceLengthMs);
    ShowClock(lengthPicker_, parts);
    lengthMs_->setValue(parts.milliseconds);
  });
}

void CCutTab::ShowSize() {
  Show([this] {
    size_->setText(Qt8(FormatSizeInUnit(settings_.pieceSizeMb, settings_.pieceSizeUnit)));
  });
}

void CCutTab::ShowStartEnd() {
  Show([this] {
    const ClockParts start = PickerClock(settings_.sectionStartMs);
    ShowClock(startPicker_, start);
    startMs_->setValue(start.milliseconds);
    const ClockParts end = PickerClock(settings_.sectionEndMs);
    ShowClock(endPicker_, end);
    endMs_->setValue(end.milliseconds);
  });
}

void CCutTab::EnableForMode() {
  // CutControlsFor maps the mode to one flag per group of inputs.
  const CutControls on = CutControlsFor(settings_.cutMode);
  // The two pointer types differ, so each is cast to QWidget* to let the braced list deduce a
  // single element type.
  for (QWidget* w : {static_cast<QWidget*>(lengthPicker_), static_cast<QWidget*>(lengthMs_)})
    w->setEnabled(on.length);
  count_->setEnabled(on.count);
  for (QWidget* w : std::initializer_list<QWidget*>{overlapLabel_, overlap_, overlapSecs_})
    w->setEnabled(on.overlap);
  size_->setEnabled(on.size);
  sizeUnit_->setEnabled(on.size);
  for (QWidget* w : std::initializer_list<QWidget*>{delSil_, stop_, dbAuto_, dbLabel_, dur_,
                                                    durSecs_, minDurLabel_, minDur_})
    w->setEnabled(on.amplitude);
  // With "Auto" the field keeps the last fixed threshold, greyed: each file gets its own.
  db_->setEnabled(on.amplitude && !settings_.autoThreshold);
  for (QWidget* w : std::initializer_list<QWidget*>{startLabel_, startPicker_, startMs_, endLabel_,
                                                    endPicker_, endMs_})
    w->setEnabled(on.batch);
}

}  // namespace sundrel::gui
