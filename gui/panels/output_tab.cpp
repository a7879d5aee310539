/*
 * Builds the Output panel in two group boxes. The first sets where cut pieces go (beside the
 * source or in a chosen folder), the naming pattern list, an M3U playlist and the number digit
 * width. The second sets where a joined file goes (ask each time, or a folder plus a default
 * filename) and a cue sheet. Each control writes its field of the live record at once and reports
 * its settings key. The two radio groups also re-run Enable, which greys out the folder and name
 * controls the chosen mode does not use. Folders arrive either typed and committed on leaving the
 * field, or picked through chooseFolder_, and both paths re-show the stored value; LoadControls
 * fills everything under the loading guard and ends with Enable.
 */
#include "gui/panels/output_tab.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "app/jobs/output_naming.h"

namespace sundrel::gui {

namespace {

constexpr const char* kFolderPickerTitle = "Please select the destination directory";

QPushButton* BrowseButton(QWidget* parent) {
  auto* button = new QPushButton("...", parent);
  button->setAutoDefault(false);
  button->setFixedWidth(32);
  return button;
}

QLineEdit* FolderEdit(QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setToolTip(QStringLiteral(
      "Type or paste a folder (a full path, or one starting with ~), or choose one with \"...\""));
  return edit;
}

}  // namespace

COutputTab::COutputTab(PatternListContext patterns, QWidget* parent)
    : CSettingsPanel(patterns.settings, parent) {
  // The default chooser turns the dialog's empty string on Cancel into nullopt.
  chooseFolder_ = [this](const QString& title, const QString& start) -> std::optional<QString> {
    const QString folder = QFileDialog::getExistingDirectory(window(), title, start);
    if (folder.isEmpty())
      return std::nullopt;
    return folder;
  };

  auto* cutter = new QGroupBox("Cutter Output", this);
  sameAsSource_ = new QRadioButton("Same as Source", cutter);
  saveFilesTo_ = new QRadioButton("Save Files to", cutter);
  auto* cutMode = new QButtonGroup(this);
  // The button ids are the stored values. For cutBesideSource, 1 is Same as Source and 0 is a
  // folder; the joiner group uses 0 for Ask Me and 1 for Save File to.
  cutMode->addButton(sameAsSource_, 1);
  cutMode->addButton(saveFilesTo_, 0);
  cutFolder_ = FolderEdit(cutter);
  cutBrowse_ = BrowseButton(cutter);
  patterns_ = new CPatternListBox(std::move(patterns), cutter);
  m3u_ = new QCheckBox("Create M3U Playlist", cutter);
  digWidth_ = new CNumberEdit(1, 10, 0, cutter);

  auto* cutGrid = new QGridLayout(cutter);
  cutGrid->setContentsMargins(8, 4, 8, 4);
  cutGrid->setVerticalSpacing(3);
  auto* folderLine = new QHBoxLayout;
  folderLine->setSpacing(4);
  folderLine->addWidget(sameAsSource_);
  folderLine->addSpacing(8);
  folderLine->addWidget(saveFilesTo_);
  folderLine->addWidget(cutFolder_, 1);
  folderLine->addWidget(cutBrowse_);
  cutGrid->addLayout(folderLine, 0, 0);
  cutGrid->addWidget(patterns_, 1, 0);
  auto* extras = new QHBoxLayout;
  extras->setSpacing(4);
  extras->addWidget(m3u_);
  extras->addSpacing(16);
  auto* digitLabel = new QLabel("Section Number && Count Digit Width:", cutter);
  digitLabel->setBuddy(digWidth_);
  extras->addWidget(digitLabel);
  extras->addWidget(digWidth_);
  extras->addStretch();
  cutGrid->addLayout(extras, 2, 0);

  auto* joiner = new QGroupBox("Joiner Output", this);
  askMe_ = new QRadioButton("Always Ask Me Where to Save File", joiner);
  saveFileTo_ = new QRadioButton("Save File to", joiner);
  auto* joinMode = new QButtonGroup(this);
  joinMode->addButton(askMe_, 0);
  joinMode->addButton(saveFileTo_, 1);
  joinFolder_ = FolderEdit(joiner);
  joinBrowse_ = BrowseButton(joiner);
  defNameLabel_ = new QLabel("Default Filename:", joiner);
  defName_ = new QLineEdit(joiner);
  cueSheet_ = new QCheckBox("Create Cue Sheet", joiner);

  auto* joinGrid = new QGridLayout(joiner);
  joinGrid->setContentsMargins(8, 4, 8, 4);
  joinGrid->setVerticalSpacing(3);
  joinGrid->addWidget(askMe_, 0, 0, 1, 3);
  joinGrid->addWidget(saveFileTo_, 1, 0);
  joinGrid->addWidget(joinFolder_, 1, 1);
  joinGrid->addWidget(joinBrowse_, 1, 2);
  joinGrid->addWidget(defNameLabel_, 2, 0);
  joinGrid->addWidget(defName_, 2, 1, 1, 2);
  joinGrid->addWidget(cueSheet_, 3, 0, 1, 3);
  joinGrid->setColumnStretch(1, 1);

  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(8, 4, 8, 4);
  // The cutter box gets three parts of the row's width for every two the joiner box gets.
  row->addWidget(cutter, 3);
  row->addWidget(joiner, 2);

  connect(cutMode, &QButtonGroup::idClicked, this, [this](int id) {
    if (loading())
      return;
    settings_.cutBesideSource = id;
    // Enable runs before Changed, so the folder controls already match the new mode when listeners
    // hear of the change.
    Enable();
    Changed("CutSameAsSrc");
  });
  connect(joinMode, &QButtonGroup::idClicked, this, [this](int id) {
    if (loading())
      return;
    settings_.joinUseDefaultName = static_cast<std::int16_t>(id);
    Enable();
    Changed("JoiAskMe");
  });
  connect(cutBrowse_, &QPushButton::clicked, this,
          [this] { Browse(&CSettings::cutOutputFolder, cutFolder_, "CutDesDir"); });
  connect(joinBrowse_, &QPushButton::clicked, this,
          [this] { Browse(&CSettings::joinOutputFolder, joinFolder_, "JoiDesDir"); });
  connect(cutFolder_, &QLineEdit::editingFinished, this,
          [this] { TakeTypedFolder(&CSettings::cutOutputFolder, cutFolder_, "CutDesDir"); });
  connect(joinFolder_, &QLineEdit::editingFinished, this,
          [this] { TakeTypedFolder(&CSettings::joinOutputFolder, joinFolder_, "JoiDesDir"); });
  connect(m3u_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading())
      return;
    settings_.writeCutPlaylist = on;
    Changed("CutM3U");
  });
  connect(cueSheet_, &QCheckBox::toggled, this, [this](bool on) {
    if (loading())
      return;
    settings_.writeCueSheet = on;
    Changed("CueSheet");
  });
  connect(digWidth_, &QSpinBox::valueChanged, this, [this](int value) {
    if (loading())
      return;
    // The edit has already limited value to 1-10; what is stored is what DigitWidthFromTyped makes
    // of it.
    settings_.numberDigits = DigitWidthFromTyped(value);
    Changed("DigWidth");
  });
  connect(defName_, &QLineEdit::textChanged, this, [this](const QString& text) {
    if (loading())
      return;
    // The stored name is the typed text passed through CleanFieldValue with the current
    // replacement rules, so it can differ from what the field shows; the field is not re-shown
    // here.
    settings_.joinDefaultName = CleanFieldValue(Std8(text), settings_.replaceRules);
    Changed("JoiDefName");
  });
  connect(patterns_, &CPatternListBox::patternsChanged, this, [this] {
    // The panel reports both the settings key and its own signal, which SettingsPanels passes on
    // to its owner.
    Changed("CutPattern");
    emit patternsChanged();
  });
  connect(patterns_, &CPatternListBox::rulesChanged, this, [this] { Changed("Replace"); });

  Load();
}

void COutputTab::LoadControls() {
  (settings_.cutBesideSource != 0 ? sameAsSource_ : saveFilesTo_)->setChecked(true);
  (settings_.joinUseDefaultName == 0 ? askMe_ : saveFileTo_)->setChecked(true);
  cutFolder_->setText(Qt8(settings_.cutOutputFolder));
  joinFolder_->setText(Qt8(settings_.joinOutputFolder));
  patterns_->Load();
  m3u_->setChecked(settings_.writeCutPlaylist);
  cueSheet_->setChecked(settings_.writeCueSheet);
  // QSpinBox clamps a stored width outside 1-10 into its range. The valueChanged this raises is
  // ignored under the loading guard, so the record keeps its own value.
  digWidth_->setValue(settings_.numberDigits);
  defName_->setText(Qt8(settings_.joinDefaultName));
  Enable();
}

void COutputTab::Enable() {
  // OutputControlsFor decides from the record which controls apply. Each folder's edit and browse
  // button follow the same flag, and the default-name label and edit follow the joiner folder's
  // flag.
  const OutputControls on = OutputControlsFor(settings_);
  cutBrowse_->setEnabled(on.cutterFolder);
  cutFolder_->setEnabled(on.cutterFolder);
  joinFolder_->setEnabled(on.joinerFolder);
  patterns_->setEnabled(on.cutterPattern);
  joinBrowse_->setEnabled(on.joinerFolder);
  defNameLabel_->setEnabled(on.joinerFolder);
  defName_->setEnabled(on.joinerFolder);
}

void COutputTab::TakeTypedFolder(std::string CSettings::*field, QLineEdit* shown, const char* key) {
  if (loading())
    return;
  // The home path is passed so a folder typed with a leading ~ can be resolved against it. A
  // nullopt result means the text names no folder.
  const std::optional<std::string> folder =
      TypedOutputFolder(Std8(shown->text()), Std8(QDir::homePath()));
  // A text that names no folder gives way to the setting it would have replaced.
  if (folder && *folder != settings_.*field) {
    // Only a folder that differs from the stored one is written and reported, so leaving the field
    // unedited sends nothing.
    settings_.*field = *folder;
    Changed(key);
  }
  // The field is always re-shown from the record: rejected text goes back to the old setting, and
  // accepted text appears in its stored form. The loading guard keeps this setText from counting
  // as an edit.
  Show([&] { shown->setText(Qt8(settings_.*field)); });
}

void COutputTab::Browse(std::string CSettings::*field, QLineEdit* shown, const char* key) {
  const std::optional<QString> chosen =
      chooseFolder_(kFolderPickerTitle, Qt8(FolderPickerStart(settings_.*field)));
  // An empty result is treated as Cancel too, in case a chooser set through SetFolderChooser
  // returns an empty string.
  if (!chosen || chosen->isEmpty())
    return;
  // The picked path is converted by OutputFolderSetting before it is stored, and the field then
  // shows that stored form.
  settings_.*field = OutputFolderSetting(Std8(*chosen));
  Show([&] { shown->setText(Qt8(settings_.*field)); });
  // The change is reported even when the same folder is picked again.
  Changed(key);
}

}  // namespace sundrel::gui
