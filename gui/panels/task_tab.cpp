/*
 * Builds the Task panel. It has drop-downs for the concurrent task count, thread priority, the
 * action after jobs finish and the beep length, three check boxes, and a red warning line. The
 * three plain drop-downs store their selected index in an int16 field. The beep drop-down instead
 * stores the seconds that kBeepSeconds gives for the index, and LoadControls maps those seconds
 * back to an item. ShowDependents shows the countdown box and the warning according to the stored
 * after-done action and concurrency; it runs after each change of the three plain drop-downs and
 * at the end of every load.
 */
#include "gui/panels/task_tab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

#include "app/jobs/panel_choices.h"
#include "app/jobs/panel_values.h"
#include "gui/panels/panel_controls.h"

namespace sundrel::gui {

namespace {

void ShowIndex(QComboBox* list, int index) {
  // An index outside the list's items selects nothing.
  list->setCurrentIndex(index >= 0 && index < list->count() ? index : -1);
}

}  // namespace

CTaskTab::CTaskTab(CSettings& settings, int processorCount, QWidget* parent)
    : CSettingsPanel(settings, parent), processorCount_(processorCount) {
  concurrent_ = new QComboBox(this);
  FillList(concurrent_, ConcurrencyItems(processorCount_));
  concurrent_->setMaxVisibleItems(17);
  pri_ = new QComboBox(this);
  FillList(pri_, PriorityItems());
  act_ = new QComboBox(this);
  FillList(act_, AfterDoneItems());
  act_->setMaxVisibleItems(9);
  countdown_ = new QCheckBox("Show Countdown", this);
  // The countdown box and the warning keep their space when hidden, so showing or hiding them does
  // not move the other controls.
  KeepPlaceWhenHidden(countdown_);
  play_ = new QCheckBox("Play Sound", this);
  beep_ = new QComboBox(this);
  FillList(beep_, BeepItems());
  beep_->setMaxVisibleItems(13);
  disPara_ = new QCheckBox("Disable Parallel Joining If Choose Quick Mode", this);
  warning_ = new QLabel(QString::fromLatin1(kConcurrencyWarning), this);
  warning_->setWordWrap(true);
  warning_->setStyleSheet("color: #c00000;");
  KeepPlaceWhenHidden(warning_);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(8, 6, 8, 6);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(4);
  grid->addWidget(new QLabel("Concurrent Tasks Count:", this), 0, 0);
  grid->addWidget(concurrent_, 0, 1);
  grid->addWidget(new QLabel("Thread Priority:", this), 1, 0);
  grid->addWidget(pri_, 1, 1);
  grid->addWidget(disPara_, 2, 0, 1, 2);
  grid->addWidget(new QLabel("After Done:", this), 0, 3);
  grid->addWidget(act_, 0, 4);
  grid->addWidget(countdown_, 0, 5);
  grid->addWidget(new QLabel("Beep for:", this), 1, 3);
  grid->addWidget(beep_, 1, 4);
  grid->addWidget(play_, 1, 5);
  grid->addWidget(warning_, 3, 0, 1, 6);
  // Column 2 is an empty gap between the left and right groups of controls, and column 6 and row 4
  // take the spare space.
  grid->setColumnMinimumWidth(2, 24);
  grid->setColumnStretch(6, 1);
  grid->setRowStretch(4, 1);

  const auto list = [this](QComboBox* box, std::int16_t CSettings::*field, const char* key) {
    connect(box, &QComboBox::currentIndexChanged, this, [this, field, key](int index) {
      if (loading() || index < 0)
        return;
      settings_.*field = static_cast<std::int16_t>(index);
      // This runs for each of the three lists, so a change of concurrency or after-done action
      // updates the warning and countdown at once.
      ShowDependents();
      Changed(key);
    });
  };
  list(concurrent_, &CSettings::concurrency, "Concurrent");
  list(pri_, &CSettings::threadPriority, "Pri");
  list(act_, &CSettings::afterDoneAction, "Act");
  connect(beep_, &QComboBox::currentIndexChanged, this, [this](int index) {
    if (loading() || index < 0)
      return;
    settings_.beepSeconds =
        static_cast<std::int16_t>(kBeepSeconds[static_cast<std::size_t>(index)]);
    Changed("Beep");
  });
  const auto check = [this](QCheckBox* box, bool CSettings::*field, const char* key) {
    connect(box, &QCheckBox::toggled, this, [this, field, key](bool on) {
      if (loading())
        return;
      settings_.*field = on;
      Changed(key);
    });
  };
  check(countdown_, &CSettings::countdownBeforeAction, "Countdown");
  check(play_, &CSettings::playEndSound, "Play");
  check(disPara_, &CSettings::oneQuickJoinAtATime, "DisPara");

  Load();
}

void CTaskTab::LoadControls() {
  ShowIndex(concurrent_, settings_.concurrency);
  ShowIndex(pri_, settings_.threadPriority);
  ShowIndex(act_, settings_.afterDoneAction);
  // BeepItemForSeconds maps the stored seconds back to an item of the list.
  beep_->setCurrentIndex(BeepItemForSeconds(settings_.beepSeconds));
  countdown_->setChecked(settings_.countdownBeforeAction);
  play_->setChecked(settings_.playEndSound);
  disPara_->setChecked(settings_.oneQuickJoinAtATime);
  ShowDependents();
}

void CTaskTab::ShowDependents() {
  countdown_->setVisible(CountdownShown(settings_.afterDoneAction));
  warning_->setVisible(ConcurrencyWarningShown(settings_.concurrency, processorCount_));
}

}  // namespace sundrel::gui
