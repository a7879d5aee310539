// The Output panel's output pattern list: the drop-down of patterns (its choice is
// "CutPattern") with "Add", "Edit", "Delete", "Reset" and "Advanced". Add and Edit open the
// pattern editor, Advanced the replacement rules. User-interface thread.
#pragma once

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

class QComboBox;
class QLabel;
class QPushButton;
class QSettings;

namespace sundrel::gui {

struct PatternListContext {
  CSettings& settings;
  std::vector<std::string>& patterns;
  IPromptsPort& prompts;
  // The file list's rows, for the editor's preview (none: the sample row).
  std::function<std::vector<CListEntry>()> listRows = {};
  // Where the editor keeps its placement (none: nothing kept).
  QSettings* layout = nullptr;
};

class CPatternListBox : public QWidget {
  Q_OBJECT

 public:
  explicit CPatternListBox(PatternListContext context, QWidget* parent = nullptr);

  // Refills the drop-down from the list and selects "CutPattern".
  void Load();

  // Opens the editor on a text and returns the accepted pattern, or nothing on Cancel. The
  // default runs CPattern modally; tests put a script in its place.
  using EditorRunner = std::function<std::optional<std::string>(const std::string& initial)>;
  void SetEditorRunner(EditorRunner runner) { runEditor_ = std::move(runner); }
  // Opens the replacement rules; the default runs COptAdv modally.
  void SetAdvancedRunner(std::function<void()> runner) { runAdvanced_ = std::move(runner); }

  QComboBox* patternList() const { return list_; }
  QPushButton* addButton() const { return add_; }
  QPushButton* editButton() const { return edit_; }
  QPushButton* deleteButton() const { return delete_; }
  QPushButton* resetButton() const { return reset_; }
  QPushButton* advancedButton() const { return advanced_; }

 signals:
  // The list or its selection changed ("CutPattern").
  void patternsChanged();
  // The replacement rules ("Replace0" to "Replace18") were stored.
  void rulesChanged();

 private:
  void Add();
  void Edit();
  void Delete();
  void Reset();
  void Advanced();
  std::optional<std::string> RunEditor(const std::string& initial);
  void AfterChange();
  void WidenDropDown();

  PatternListContext context_;
  EditorRunner runEditor_;
  std::function<void()> runAdvanced_;
  bool filling_ = false;
  QComboBox* list_ = nullptr;
  QPushButton* add_ = nullptr;
  QPushButton* edit_ = nullptr;
  QPushButton* delete_ = nullptr;
  QPushButton* reset_ = nullptr;
  QPushButton* advanced_ = nullptr;
};

}  // namespace sundrel::gui
