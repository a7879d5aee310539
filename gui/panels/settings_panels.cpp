/*
 * Creates the six settings panels over the one live settings record, adds them as tabs and
 * forwards their notices. Every panel's settingChanged and the Output panel's patternsChanged are
 * re-emitted as this widget's own signals. The Misc panel's Reset request runs ResetAllOptions.
 * Reload re-fills each panel from the record.
 */
#include "gui/panels/settings_panels.h"

#include <QThread>
#include <algorithm>

#include "gui/panels/cut_tab.h"
#include "gui/panels/group_tab.h"
#include "gui/panels/join_tab.h"
#include "gui/panels/misc_tab.h"
#include "gui/panels/output_tab.h"
#include "gui/panels/task_tab.h"

namespace sundrel::gui {

SettingsPanels::SettingsPanels(SettingsPanelsContext context, QWidget* parent)
    : QTabWidget(parent), context_(std::move(context)) {
  const int processors =
      context_.processorCount > 0 ? context_.processorCount : QThread::idealThreadCount();
  cut_ = new CCutTab(context_.settings, this);
  join_ = new CJoinTab(context_.settings, context_.prompts, this);
  output_ = new COutputTab(PatternListContext{context_.settings, context_.patterns,
                                              context_.prompts, context_.listRows, context_.layout},
                           this);
  // At least 1 is passed, even if both the given count and the system's report are below 1.
  task_ = new CTaskTab(context_.settings, std::max(processors, 1), this);
  group_ = new CGroupTab(context_.settings, this);
  misc_ = new CDSP(context_.settings, this);

  addTab(cut_, "Cutter");
  addTab(join_, "Joiner");
  addTab(output_, "Output");
  addTab(task_, "Task");
  addTab(group_, "Grouping");
  addTab(misc_, "Misc");
  setCurrentIndex(0);

  for (CSettingsPanel* panel :
       std::initializer_list<CSettingsPanel*>{cut_, join_, output_, task_, group_, misc_})
    connect(panel, &CSettingsPanel::settingChanged, this, &SettingsPanels::settingChanged);
  connect(output_, &COutputTab::patternsChanged, this, &SettingsPanels::patternsChanged);
  connect(misc_, &CDSP::resetRequested, this, &SettingsPanels::ResetAllOptions);
}

void SettingsPanels::Reload() {
  for (CSettingsPanel* panel :
       std::initializer_list<CSettingsPanel*>{cut_, join_, output_, task_, group_, misc_})
    panel->Load();
}

void SettingsPanels::ResetAllOptions() {
  if (!context_.store.ResetAllOptions(context_.settings, context_.patterns))
    return;
  Reload();
  emit optionsReset();
}

}  // namespace sundrel::gui
