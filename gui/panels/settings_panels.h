// The six settings panels in their tabs, as the main window shows them below the file list:
// "Cutter", "Joiner", "Output", "Task", "Grouping", "Misc". They change the live settings
// record and pattern list directly; nothing is written to disk here. "Reset" on the Misc panel
// asks, resets through the settings store and re-initialises every panel.
// User-interface thread only.
#pragma once

#include <QTabWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"
#include "app/jobs/settings_store.h"

class QSettings;

namespace sundrel::gui {

class CCutTab;
class CJoinTab;
class COutputTab;
class CTaskTab;
class CGroupTab;
class CDSP;

struct SettingsPanelsContext {
  CSettingsStore& store;               // for "Reset"
  CSettings& settings;                 // the live record the panels show and change
  std::vector<std::string>& patterns;  // the live output pattern list
  IPromptsPort& prompts;               // the mismatch question, "Reset", pattern refusals
  // The file list's rows for the pattern editor's preview (none: the sample row).
  std::function<std::vector<CListEntry>()> listRows = {};
  // The machine's logical processors for the Task panel; 0: asked of the system.
  int processorCount = 0;
  // "Layout.ini", where the pattern editor keeps its placement (none: nothing kept).
  QSettings* layout = nullptr;
};

class SettingsPanels : public QTabWidget {
  Q_OBJECT

 public:
  explicit SettingsPanels(SettingsPanelsContext context, QWidget* parent = nullptr);

  // Shows the record's values in every panel again (after the record changed elsewhere).
  void Reload();

  CCutTab* cutTab() const { return cut_; }
  CJoinTab* joinTab() const { return join_; }
  COutputTab* outputTab() const { return output_; }
  CTaskTab* taskTab() const { return task_; }
  CGroupTab* groupTab() const { return group_; }
  CDSP* miscTab() const { return misc_; }

 public slots:
  // The Misc panel's "Reset": asks "Reset ALL Options, Are You Sure?", and on Yes resets the
  // record and the pattern list, deletes the two settings files and reloads every panel.
  void ResetAllOptions();

 signals:
  // A panel wrote the field of this "Config.ini" key ("Mode", "GrpCount", "CutPattern", ...;
  // "Replace" for the replacement rules as a whole).
  void settingChanged(const QString& key);
  // The output pattern list or its selection changed.
  void patternsChanged();
  // "Reset" went through: every setting and the pattern list are back to their defaults.
  void optionsReset();

 private:
  SettingsPanelsContext context_;
  CCutTab* cut_ = nullptr;
  CJoinTab* join_ = nullptr;
  COutputTab* output_ = nullptr;
  CTaskTab* task_ = nullptr;
  CGroupTab* group_ = nullptr;
  CDSP* misc_ = nullptr;
};

}  // namespace sundrel::gui
