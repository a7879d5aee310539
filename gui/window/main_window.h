// The main window: menus, toolbar, folder tree and file list, the settings panels' place,
// the status bar, and the start and closing sequences. It routes commands to the models (the
// file list, its loader, the grouping, the job builders) and shows what they say; it decides
// nothing itself.
//
// Threads: the GUI thread. The loader's wake queues one call to TakeLoaderReports.
#pragma once

#include <QHash>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_list_grouping.h"
#include "app/jobs/file_loader.h"
#include "app/jobs/grouping.h"
#include "app/jobs/grouping_menu.h"
#include "app/jobs/job_builders.h"
#include "app/jobs/settings.h"
#include "app/jobs/settings_store.h"
#include "app/shell/after_done.h"
#include "gui/prompts/dialog_prompts.h"
#include "gui/window/commands.h"
#include "gui/window/job_launcher.h"
#include "gui/window/window_layout.h"

class QAction;
class QFileSystemModel;
class QLabel;
class QMenu;
class QProgressDialog;
class QScrollArea;
class QSplitter;
class QTreeView;
class QVBoxLayout;

namespace sundrel::gui {

class CFileListModel;

class CMainWindow : public QMainWindow, private IFileLoaderListener {
  Q_OBJECT

 public:
  // `settingsFolder`: where "Config.ini", "Cutter Pattern.ini" and "Layout.ini" live.
  explicit CMainWindow(std::filesystem::path settingsFolder, QWidget* parent = nullptr);
  ~CMainWindow() override;

  // ---- hooks for the parts plugged in by the program ----
  // The six settings tabs (a QTabWidget); the window shows them below the list.
  void SetSettingsPanels(QWidget* panels);
  QWidget* settingsPanels() const { return panels_; }
  // Runs jobs; without one, a small fallback window runs them.
  void SetJobLauncher(IJobLauncher* launcher) { launcher_ = launcher; }
  // Cut Section's editor; without one the command says it is missing.
  void SetSectionEditor(ISectionEditorPort* editor) { sectionEditor_ = editor; }
  // Told when a load starts (true) and ends (false): the desktop's task bar shows a busy
  // state meanwhile. May be empty.
  void SetLoadingIndicator(std::function<void(bool)> indicator) {
    loadingIndicator_ = std::move(indicator);
  }
  // Keep-awake, hiding and the action after a job; may be null.
  void SetAfterDonePort(IAfterDonePort* afterDone) { afterDone_ = afterDone; }

  // Start sequence after construction: the remembered layout and folder, then `paths` (from
  // the command line) loaded as a drop loads them, replacing the remembered folder's load.
  void Start(const QStringList& paths);
  // Offers to resume the newest job that was cut short (its journal in `journalFolder`).
  void OfferToResume(const std::filesystem::path& journalFolder);
  // Loads files, folders and cue sheets as a drop does; while a load runs, they wait for it.
  void LoadPaths(const QStringList& paths);

  // ---- what the models and views hold (the settings panels and tests read them) ----
  CSettings& settings() { return settings_; }
  std::vector<std::string>& patterns() { return patterns_; }
  CSettingsStore& store() { return store_; }
  // The window's message boxes and save dialogs, for the parts plugged into it.
  IPromptsPort& prompts() { return prompts_; }
  CFileList& list() { return list_; }
  CGrouping& grouping() { return grouping_; }
  CFileListModel* listModel() const { return model_; }
  QTreeView* listView() const { return listView_; }
  QTreeView* folderTree() const { return tree_; }
  QAction* action(Command command) const { return actions_.value(static_cast<int>(command)); }
  QAction* groupingAction(GroupingCommandId id) const {
    return groupingActions_.at(static_cast<std::size_t>(id));
  }
  bool loading() const;
  QString layoutPath() const;
  // The list rows selected in the view, in row order.
  std::vector<std::size_t> SelectedRows() const;
  // The window's remembered layout as it stands.
  WindowLayout CurrentLayout() const;
  void ApplyLayout(const WindowLayout& layout);
  // Writes "Config.ini", the pattern list and "Layout.ini" as they stand (the closing
  // sequence does it too; the session's end and the after-done actions do it before they act).
  void SaveState();
  // The session ends: a running job is cancelled without a question, then the closing
  // sequence runs and `quit` is called (once no job window is open any more).
  void EndSession(std::function<void()> quit);
  // The toolbar's and menu bar's own menu carries "&About", as the window menu did.
  QMenu* createPopupMenu() override;

 signals:
  // A command was asked for (menu, key, toolbar); RunCommand carries it out.
  void CommandRequested(sundrel::gui::Command command);
  // A load has ended and its rows are in the list.
  void LoadFinished();

 public slots:
  void RunCommand(sundrel::gui::Command command);
  // A settings panel wrote the field of this "Config.ini" key; the window shows what it keeps
  // of it (the grouping limits in the menu texts).
  void ApplySettingChanged(const QString& key);
  // The settings were reset to their defaults: the window's own state is applied again.
  void ApplyOptionsReset();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // IFileLoaderListener (GUI thread, from TakeLoaderReports)
  void OnLoadStarted() override;
  void OnEntriesAdded(std::size_t first, std::size_t count) override;
  void OnProgress(const std::string& text) override;
  void OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  void OnLoadFinished(bool cancelled, bool replaced) override;

  void TakeLoaderReports();
  void BuildActions();
  void BuildMenus();
  void BuildToolBar();
  void BuildCentre();
  void BuildFolderTree();
  QMenu* BuildGroupingMenu(QMenu* menu, bool contextMenu, bool rowMenu);
  void ShowListMenu(const QPoint& position);
  void ShowHeaderMenu(const QPoint& position);
  void ShowTreeMenu(const QPoint& position);
  void UpdateStatus();
  void UpdateGroupingView();
  void UpdateGroupingTexts();
  // Widths no narrower than the column titles, scaled to the display, for a first run.
  void WidenColumnsForFirstRun();
  void WidenColumnsToRows();
  void ShowAbout();
  void UpdateActionStates();
  void FitColumns();
  void TreeFolderChosen(const QModelIndex& index);
  void SelectTreeFolder(const QString& folder, bool load);
  void RunGrouping(GroupingCommandId id);
  void Launch(CJobPlan plan);
  void CloseSequence();
  JobBuildContext BuildContext();
  LoadOptions loadOptions() const { return LoadOptionsFromSettings(settings_); }

  // List commands
  void OpenSelected();
  void ShowInFileManager(bool properties);
  void CopySelected();
  void Paste();
  void SelectRows(const std::vector<std::size_t>& rows);
  void Move(std::optional<std::size_t> (CFileList::*move)(const std::vector<std::size_t>&));
  void RenameSelected();
  // Folder tree commands
  void TreeGo(int step);
  void TreeCreateFolder();
  void TreeRenameFolder();
  void TreeDeleteFolder();
  QString CurrentTreeFolder() const;

  std::filesystem::path settingsFolder_;
  CDialogPrompts prompts_;
  CSettings settings_;
  std::vector<std::string> patterns_;
  CSettingsStore store_;
  CFileList list_;
  CFileListGrouping groupingList_;
  CGrouping grouping_;
  std::unique_ptr<CFileLoader> loader_;

  CFileListModel* model_ = nullptr;
  QTreeView* listView_ = nullptr;
  QTreeView* tree_ = nullptr;
  QFileSystemModel* fileSystem_ = nullptr;
  QSplitter* splitter_ = nullptr;
  QScrollArea* panelArea_ = nullptr;
  QPointer<QWidget> panels_;
  QLabel* listStatus_ = nullptr;
  QLabel* selectionStatus_ = nullptr;
  QProgressDialog* processing_ = nullptr;
  QHash<int, QAction*> actions_;
  std::array<QAction*, kGroupingCommandCount> groupingActions_{};
  QMenu* viewMenu_ = nullptr;

  IJobLauncher* launcher_ = nullptr;
  std::function<void(bool)> loadingIndicator_;
  std::unique_ptr<IJobLauncher> fallbackLauncher_;
  ISectionEditorPort* sectionEditor_ = nullptr;
  IAfterDonePort* afterDone_ = nullptr;

  QStringList pendingPaths_;  // handed over while a load ran
  QString treeScrollTarget_;  // a folder to bring into view once its parents are read
  QStringList treeHistory_;   // folders chosen in the tree, for Back and Forward
  int treeHistoryPlace_ = -1;
  bool takingReports_ = false;
  bool closing_ = false;
  bool panelsShown_ = true;
  bool widenOnFirstLoad_ = false;
  std::int8_t shownClmMode_ = 0;  // "ClmMode" of the grouping the list shows  // a first run fits
                                  // narrow columns to the first rows
  std::string progressText_;
};

}  // namespace sundrel::gui
