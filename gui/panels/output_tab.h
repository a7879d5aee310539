// The "Output" panel: where cut pieces go ("CutSameAsSrc", "CutDesDir", the output pattern
// list and "CutPattern", "CutM3U", "DigWidth") and where a joined file goes ("JoiAskMe",
// "JoiDesDir", "JoiDefName", "CueSheet").
#pragma once

#include <functional>
#include <optional>

#include "gui/panels/panel_controls.h"
#include "gui/panels/settings_panel.h"
#include "gui/patterns/pattern_list_box.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace sundrel::gui {

class COutputTab : public CSettingsPanel {
  Q_OBJECT

 public:
  COutputTab(PatternListContext patterns, QWidget* parent = nullptr);

  // Asks for a folder: the picker's title and start folder ("" when none) in, the chosen
  // folder out, nothing on Cancel. The default is the desktop's folder dialog.
  using FolderChooser =
      std::function<std::optional<QString>(const QString& title, const QString& start)>;
  void SetFolderChooser(FolderChooser chooser) { chooseFolder_ = std::move(chooser); }

  QRadioButton* sameAsSource() const { return sameAsSource_; }
  QRadioButton* saveFilesTo() const { return saveFilesTo_; }
  QLineEdit* cutterFolder() const { return cutFolder_; }
  QPushButton* cutterBrowse() const { return cutBrowse_; }
  CPatternListBox* patternBox() const { return patterns_; }
  QCheckBox* createPlaylist() const { return m3u_; }
  CNumberEdit* digitWidth() const { return digWidth_; }
  QRadioButton* alwaysAsk() const { return askMe_; }
  QRadioButton* saveFileTo() const { return saveFileTo_; }
  QLineEdit* joinerFolder() const { return joinFolder_; }
  QPushButton* joinerBrowse() const { return joinBrowse_; }
  QLineEdit* defaultFilename() const { return defName_; }
  QCheckBox* createCueSheet() const { return cueSheet_; }

 signals:
  // The pattern list or "CutPattern" changed.
  void patternsChanged();

 protected:
  void LoadControls() override;

 private:
  void Enable();
  // The folder typed into `shown`, once the field is left or Enter pressed.
  void TakeTypedFolder(std::string CSettings::*field, QLineEdit* shown, const char* key);
  void Browse(std::string CSettings::*field, QLineEdit* shown, const char* key);

  FolderChooser chooseFolder_;
  QRadioButton* sameAsSource_ = nullptr;
  QRadioButton* saveFilesTo_ = nullptr;
  QLineEdit* cutFolder_ = nullptr;
  QPushButton* cutBrowse_ = nullptr;
  CPatternListBox* patterns_ = nullptr;
  QCheckBox* m3u_ = nullptr;
  CNumberEdit* digWidth_ = nullptr;
  QRadioButton* askMe_ = nullptr;
  QRadioButton* saveFileTo_ = nullptr;
  QLineEdit* joinFolder_ = nullptr;
  QPushButton* joinBrowse_ = nullptr;
  QLabel* defNameLabel_ = nullptr;
  QLineEdit* defName_ = nullptr;
  QCheckBox* cueSheet_ = nullptr;
};

}  // namespace sundrel::gui
