/*
 * Builds the grouping settings panel and keeps it in step with settings_. It has three rows: a
 * file count, an accumulated length, and an accumulated size with its unit. The constructor lays
 * out the controls and connects handlers that each write one settings_ field and call Changed with
 * its key, unless loading() is true. It calls Load last. LoadControls and the two Show helpers
 * copy the stored values back into the controls.
 */
#include "gui/panels/group_tab.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/jobs/panel_choices.h"

namespace sundrel::gui {

CGroupTab::CGroupTab(CSettings& settings, QWidget* parent) : CSettingsPanel(settings, parent) {
  count_ = new CNumberEdit(2, 1000, 0, this);
  count_->setToolTip("Valid from 2 to 1000");
  count_->setMinimumWidth(90);
  length_ = MakeTimePicker("HH:mm:ss", this);
  length_->setToolTip(
      "If accumulated file size exceeds specified time length, create a group.  Valid from "
      "00:00:01 to 23:59:59");
  size_ = new QLineEdit(this);
  size_->setToolTip(
      "If accumulated file size exceeds specified MB, create a group.  Valid from 1 to 4096 MB");
  size_->setMaximumWidth(140);
  unit_ = new QComboBox(this);
  FillList(unit_, SizeUnitItems());

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 8, 8, 8);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  grid->addWidget(new QLabel("Group By File Count:", this), 0, 0);
  grid->addWidget(count_, 0, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel("Group By Accumulated File Length:", this), 1, 0);
  grid->addWidget(length_, 1, 1, Qt::AlignLeft);
  grid->addWidget(new QLabel("Group By Accumulated File Size:", this), 2, 0);
  auto* sizeLine = new QHBoxLayout;
  sizeLine->setSpacing(4);
  sizeLine->addWidget(size_);
  sizeLine->addWidget(unit_);
  sizeLine->addStretch();
  grid->addLayout(sizeLine, 2, 1);
  // The empty column 2 takes the spare width and row 3 the spare height, so the controls keep
  // their natural size at the top left.
  grid->setColumnStretch(2, 1);
  grid->setRowStretch(3, 1);

  connect(count_, &QSpinBox::valueChanged, this, [this](int value) {
    if (loading())
      return;
    settings_.groupFileCount = GroupCountFromTyped(value);
    Changed("GrpCount");
  });
  // Only hours, minutes and seconds count here; this picker has no millisecond part.
  connect(length_, &QTimeEdit::timeChanged, this, [this](QTime time) {
    if (loading())
      return;
    settings_.groupLengthSeconds =
        GroupLengthFromClock(static_cast<std::uint64_t>(time.hour()), time.minute(), time.second());
    Changed("GrpLength");
  });
  connect(length_, &QTimeEdit::editingFinished, this, [this] { ShowLength(); });
  connect(size_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (loading())
      return;
    settings_.groupSizeMb = GroupSizeFromTyped(Std8(text), settings_.groupSizeUnit);
    Changed("GrpSize");
  });
  connect(size_, &QLineEdit::editingFinished, this, [this] { ShowSize(); });
  connect(unit_, &QComboBox::currentIndexChanged, this, [this](int unit) {
    if (loading() || unit < 0)
      return;
    // As on the cutter panel, the unit is stored before ShowSize, which formats the unchanged
    // groupSizeMb in the new unit.
    settings_.groupSizeUnit = static_cast<std::uint16_t>(unit);
    ShowSize();
    Changed("GrpSizeUnit");
  });

  Load();
}

void CGroupTab::LoadControls() {
  count_->setValue(settings_.groupFileCount);
  ShowLength();
  // groupSizeUnit is unsigned, so only the upper bound needs checking; an out-of-range unit is
  // shown as item 1.
  unit_->setCurrentIndex(settings_.groupSizeUnit < 3 ? settings_.groupSizeUnit : 1);
  ShowSize();
}

void CGroupTab::ShowLength() {
  Show([this] {
    // Clamped to 86399 seconds, which is 23:59:59, the latest time a QTime holds. For example,
    // 3725 seconds gives 3725 / 3600 = 1 hour, 3725 / 60 % 60 = 2 minutes and 3725 % 60 = 5
    // seconds, shown as 01:02:05.
    const std::uint32_t seconds = std::min<std::uint32_t>(settings_.groupLengthSeconds, 86399);
    length_->setTime(QTime(static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                           static_cast<int>(seconds % 60)));
  });
}

void CGroupTab::ShowSize() {
  Show([this] {
    size_->setText(Qt8(FormatSizeInUnit(settings_.groupSizeMb, settings_.groupSizeUnit)));
  });
}

}  // namespace sundrel::gui
