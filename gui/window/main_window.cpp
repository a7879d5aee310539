/*
 * Builds and runs the main window. Actions made from the Commands table feed the menus, the
 * toolbar and window-wide keys, and the centre holds a folder tree beside a file-list view over
 * CFileListModel, with a scrolling panel area below. A CFileLoader fills the list on another
 * thread; its wake queues TakeLoaderReports on the GUI thread, which calls back into the On…
 * listener methods, and these drive the caption, the processing box, the status bar and column
 * fitting. Start must follow construction: it applies the saved layout, shows the window, checks
 * mpg123 and selects the remembered folder before any given paths load. Closing and the session's
 * end cancel the loader and save settings, layout and patterns, once, guarded by closing_.
 */
#include "gui/window/main_window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFontMetrics>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolBar>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>

#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_columns.h"
#include "app/jobs/list_commands.h"
#include "app/jobs/pattern_list.h"
#include "app/jobs/settings_paths.h"
#include "engine/tasks/mpg123_library.h"
#include "gui/filelist/file_list_model.h"
#include "gui/filelist/file_list_view.h"
#include "gui/screen/screen_fit.h"
#include "gui/window/fallback_job_launcher.h"
#include "gui/window/resume_question.h"

namespace sundrel::gui {

namespace {

// The plain caption; OnLoadStarted swaps in the loading caption below and OnLoadFinished puts this
// one back.
constexpr const char* kCaption = "Sundrel";
constexpr const char* kLoadingCaption =
    "Loading files, this may takes up to minutes, please wait...";

// Edge of the toolbar's icons in pixels, also the base of LargeEnough's threshold.
constexpr int kToolbarIconSize = 48;

// An icon that only has small pictures is drawn at their size, a speck on the toolbar: it is
// scaled up to the toolbar's size instead.
QIcon LargeEnough(const QIcon& icon) {
  // A null icon goes back unchanged, so CommandIcon's next fallback still sees it as null.
  if (icon.isNull())
    return icon;
  const QSize wanted(kToolbarIconSize, kToolbarIconSize);
  const QSize actual = icon.actualSize(wanted);
  // The threshold is 48 * 2 / 3 = 32 in integer arithmetic: an icon whose best size for 48x48 is
  // 32 or more pixels wide is kept, while one that only has 16x16 is taken as a 16-pixel pixmap
  // and scaled up.
  if (actual.width() >= kToolbarIconSize * 2 / 3)
    return icon;
  const QPixmap small = icon.pixmap(actual);
  if (small.isNull())
    return icon;
  // KeepAspectRatio keeps the shape: a 16x12 picture becomes 48x36, not 48x48.
  return QIcon(small.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

// The program's own pictures (built into the program), for desktops whose theme has none.
QIcon OwnIcon(Command command) {
  // Only Cut and Join have pictures of their own; every other command gets null here and falls
  // through to StyleIcon.
  const char* file = command == Command::kCut    ? ":/icons/sundrel-cut.svg"
                     : command == Command::kJoin ? ":/icons/sundrel-join.svg"
                                                 : nullptr;
  // The ":/" path is looked up in Qt's resource system; when the resource is not built in, a null
  // icon lets the style's icon be used instead.
  if (!file || !QFile::exists(QString::fromUtf8(file)))
    return {};
  return QIcon(QString::fromUtf8(file));
}

// Commands without a case get a null icon.
QIcon StyleIcon(Command command, const QStyle* style) {
  switch (command) {
    case Command::kAddFiles:
      return style->standardIcon(QStyle::SP_FileIcon);
    case Command::kAddFolder:
      return style->standardIcon(QStyle::SP_DirIcon);
    case Command::kAddFolderWithSubfolders:
      return style->standardIcon(QStyle::SP_DirOpenIcon);
    case Command::kAddCueFiles:
      return style->standardIcon(QStyle::SP_FileDialogDetailedView);
    case Command::kCut:
      return style->standardIcon(QStyle::SP_MediaSeekForward);
    case Command::kJoin:
      return style->standardIcon(QStyle::SP_MediaSkipForward);
    case Command::kHomepage:
      return style->standardIcon(QStyle::SP_DirHomeIcon);
    case Command::kHelpContent:
      return style->standardIcon(QStyle::SP_DialogHelpButton);
    case Command::kAbout:
      return style->standardIcon(QStyle::SP_MessageBoxInformation);
    case Command::kRefreshTree:
      return style->standardIcon(QStyle::SP_BrowserReload);
    default:
      return {};
  }
}

// The theme's icon, else the program's own, else the style's; never smaller than the toolbar.
QIcon CommandIcon(const CommandInfo& info, const QStyle* style) {
  // A command whose icon name is empty gets no icon at all, not even the style's.
  if (!*info.icon)
    return {};
  QIcon icon = QIcon::fromTheme(QString::fromUtf8(info.icon));
  if (icon.isNull())
    icon = OwnIcon(info.command);
  if (icon.isNull())
    icon = StyleIcon(info.command, style);
  return LargeEnough(icon);
}

}  // namespace

// Members are initialized in the header's declaration order: prompts_ needs this, store_ uses
// settingsFolder_ and prompts_, groupingList_ wraps list_, and grouping_ uses groupingList_ and
// settings_, so reordering those fields in the header changes what is ready when.
CMainWindow::CMainWindow(std::filesystem::path settingsFolder, QWidget* parent)
    : QMainWindow(parent),
      settingsFolder_(std::move(settingsFolder)),
      prompts_(this),
      store_(settingsFolder_, DefaultOutputFolder(), BuiltInPatterns(), prompts_),
      groupingList_(list_),
      grouping_(groupingList_, settings_) {
  setWindowTitle(kCaption);
  setAcceptDrops(true);
  // Fills settings_ and patterns_ before anything reads them; BuildActions below reads
  // settings_.autoFitColumns.
  store_.Start(settings_, patterns_);
  IFileLoaderListener& listener = *this;
  // The wake may come from the loader's thread; invokeMethod with a queued connection posts
  // TakeLoaderReports to the window's thread instead of calling it there.
  loader_ = std::make_unique<CFileLoader>(list_, listener, [this] {
    QMetaObject::invokeMethod(this, &CMainWindow::TakeLoaderReports, Qt::QueuedConnection);
  });

  // Order matters: the menus and toolbar look actions up, so BuildActions comes first, and
  // BuildMenus fills the View menu at once, reading tree_, panelArea_ and model_, which
  // BuildCentre makes.
  BuildActions();
  BuildCentre();
  BuildMenus();
  BuildToolBar();

  // Made after the centre, so UpdateStatus returns early while listStatus_ is still null if a
  // model signal fires before this point.
  listStatus_ = new QLabel(this);
  selectionStatus_ = new QLabel(this);
  selectionStatus_->setToolTip(QStringLiteral("No file selected"));
  statusBar()->addWidget(listStatus_, 1);
  statusBar()->addWidget(selectionStatus_, 1);

  processing_ = new QProgressDialog(this);
  processing_->setWindowTitle(QStringLiteral("Processing Audio Files..."));
  // A range of 0 to 0 shows a busy bar; short loads under 500 ms never show the box, and with auto
  // close and reset off it stays until OnLoadFinished resets and hides it.
  processing_->setRange(0, 0);
  processing_->setMinimumDuration(500);
  processing_->setAutoClose(false);
  processing_->setAutoReset(false);
  processing_->setMinimumWidth(520);
  // Reset here so the box does not show before any load; OnLoadStarted's setValue(0) starts its
  // minimum-duration clock.
  processing_->reset();
  // Cancel only asks the loader to stop; the box is hidden when the loader's finish report reaches
  // OnLoadFinished.
  connect(processing_, &QProgressDialog::canceled, this, [this] { loader_->Cancel(); });

  // Menus, keys and the toolbar all emit CommandRequested, so every command takes this one path
  // into RunCommand.
  connect(this, &CMainWindow::CommandRequested, this, &CMainWindow::RunCommand);
  UpdateStatus();
  KeepOnScreen(*this);
}

CMainWindow::~CMainWindow() {
  // The loader's thread ends before anything it reports to goes.
  loader_.reset();
  // model_ is made without a Qt parent, so it is deleted here, in the destructor body, before
  // list_, which it reads, is destroyed with the other members.
  delete model_;
  model_ = nullptr;
}

bool CMainWindow::loading() const {
  // False while loader_ does not exist yet, as during the constructor.
  return loader_ && loader_->IsLoading();
}

QString CMainWindow::layoutPath() const {
  return QString::fromStdString((settingsFolder_ / kLayoutFileName).string());
}

void CMainWindow::BuildActions() {
  for (const CommandInfo& info : Commands()) {
    // One action per command, owned by the window and shared by the menus and the toolbar, so its
    // enabled and checked states show the same everywhere.
    auto* action = new QAction(CommandIcon(info, style()), QString::fromUtf8(info.text), this);
    if (*info.shortcut)
      action->setShortcut(QKeySequence(QString::fromUtf8(info.shortcut)));
    if (*info.prompt) {
      action->setStatusTip(QString::fromUtf8(info.prompt));
      action->setToolTip(QString::fromUtf8(info.prompt));
    }
    // Window scope lets the key work whichever child widget has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    const Command command = info.command;
    connect(action, &QAction::triggered, this, [this, command] { emit CommandRequested(command); });
    addAction(action);  // the keys work with the menus closed and the toolbar hidden
    // Keyed by the command's number; action() gives null for a command not listed in Commands().
    actions_.insert(static_cast<int>(command), action);
  }
  // The folder tree's own keys belong to it.
  action(Command::kRefreshTree)->setShortcutContext(Qt::WindowShortcut);
  for (Command c : {Command::kShowHideFolderTree, Command::kShowHideControlPanel,
                    Command::kAlwaysOptimizeColumnWidth})
    action(c)->setCheckable(true);
  action(Command::kAlwaysOptimizeColumnWidth)->setChecked(settings_.autoFitColumns);

  // Grouping actions get no text here; BuildGroupingMenu sets it each time a menu is built, since
  // the texts depend on the settings.
  for (const GroupingCommand& command : GroupingCommands()) {
    auto* action = new QAction(this);
    action->setCheckable(true);
    const GroupingCommandId id = command.id;
    connect(action, &QAction::triggered, this, [this, id] { RunGrouping(id); });
    // Of the grouping commands only this one has a prompt of its own.
    if (id == GroupingCommandId::kDisableGrouping)
      action->setStatusTip(QStringLiteral("Disable Grouping"));
    // at() throws if an id is not below kGroupingCommandCount.
    groupingActions_.at(static_cast<std::size_t>(id)) = action;
  }
}

QMenu* CMainWindow::BuildGroupingMenu(QMenu* menu, bool contextMenu, bool rowMenu) {
  for (const GroupingCommand& command : GroupingCommands()) {
    // A row's context menu shows only the commands marked inRowMenu; the header menu and the menu
    // bar show them all.
    if (contextMenu && rowMenu && !command.inRowMenu)
      continue;
    QAction* shared = groupingAction(command.id);
    // The menu bar takes the shared action itself, re-texted from the current settings each time
    // the View menu opens.
    if (!contextMenu) {
      shared->setText(QString::fromStdString(GroupingMenuText(command.id, false, settings_)));
      menu->addAction(shared);
      continue;
    }
    // Context menus carry their own texts ("By Count:  %d" and the like).
    QAction* item =
        menu->addAction(QString::fromStdString(GroupingMenuText(command.id, true, settings_)),
                        shared, &QAction::trigger);
    item->setStatusTip(shared->statusTip());
    item->setCheckable(true);
    item->setChecked(GroupingCommandChecked(command.id, grouping_, settings_));
  }
  return menu;
}

void CMainWindow::BuildMenus() {
  const auto add = [this](QMenu* menu, Command command) { menu->addAction(action(command)); };
  QMenu* file = menuBar()->addMenu(QStringLiteral("&File"));
  for (Command c : {Command::kAddFiles, Command::kAddFolder, Command::kAddFolderWithSubfolders,
                    Command::kAddCueFiles})
    add(file, c);
  file->addSeparator();
  add(file, Command::kExit);

  QMenu* edit = menuBar()->addMenu(QStringLiteral("&Edit"));
  add(edit, Command::kOpen);
  add(edit, Command::kOpenContainingFolder);
  edit->addSeparator();
  add(edit, Command::kRenameFile);
  edit->addSeparator();
  add(edit, Command::kCopy);
  add(edit, Command::kPaste);
  edit->addSeparator();
  for (Command c :
       {Command::kSelectAll, Command::kSelectNone, Command::kReverseSelect, Command::kSelectNext})
    add(edit, c);
  edit->addSeparator();
  for (Command c :
       {Command::kMoveUp, Command::kMoveDown, Command::kMoveToTop, Command::kMoveToBottom})
    add(edit, c);
  edit->addSeparator();
  for (Command c : {Command::kRemoveSelected, Command::kRemoveDead, Command::kRemoveDuplicates,
                    Command::kRemoveAll, Command::kDeleteFiles})
    add(edit, c);
  edit->addSeparator();
  add(edit, Command::kProperties);
  // Enabled states and grouping checks are brought up to date each time the Edit menu opens.
  connect(edit, &QMenu::aboutToShow, this, &CMainWindow::UpdateActionStates);

  viewMenu_ = menuBar()->addMenu(QStringLiteral("&View"));
  connect(viewMenu_, &QMenu::aboutToShow, this, [this] {
    // The View menu is rebuilt on each opening; clear removes its entries, but the shared actions
    // stay, since the window owns them.
    viewMenu_->clear();
    // Check marks are taken from the widgets' visibility, so they match even when the tree or the
    // panels were hidden some other way.
    action(Command::kShowHideFolderTree)->setChecked(tree_->isVisible());
    action(Command::kShowHideControlPanel)->setChecked(panelArea_->isVisible());
    action(Command::kAlwaysOptimizeColumnWidth)->setChecked(settings_.autoFitColumns);
    for (Command c : {Command::kShowHideFolderTree, Command::kShowHideControlPanel})
      viewMenu_->addAction(action(c));
    viewMenu_->addSeparator();
    for (Command c : {Command::kAlwaysOptimizeColumnWidth, Command::kOptimizeColumnWidth})
      viewMenu_->addAction(action(c));
    viewMenu_->addSeparator();
    UpdateActionStates();
    BuildGroupingMenu(viewMenu_, false, false);
  });
  // Filled once now, so that the menu is complete before it first opens (and for tests).
  emit viewMenu_->aboutToShow();

  QMenu* job = menuBar()->addMenu(QStringLiteral("&Action"));
  for (Command c : {Command::kCut, Command::kJoin, Command::kJoinByGroups})
    add(job, c);

  QMenu* help = menuBar()->addMenu(QStringLiteral("&Help"));
  add(help, Command::kHelpContent);
  add(help, Command::kHomepage);
  QMenu* support = help->addMenu(QStringLiteral("Support"));
  add(support, Command::kEmailSupport);
  add(support, Command::kOnlineSupport);
  help->addSeparator();
  add(help, Command::kAbout);
}

void CMainWindow::BuildToolBar() {
  // An unmovable, icon-only bar whose buttons share the actions used by the menus.
  QToolBar* bar = addToolBar(QStringLiteral("Toolbar"));
  bar->setObjectName(QStringLiteral("toolbar"));
  bar->setMovable(false);
  bar->setIconSize(QSize(kToolbarIconSize, kToolbarIconSize));
  bar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  for (Command c : {Command::kAddFiles, Command::kAddFolder, Command::kAddFolderWithSubfolders,
                    Command::kAddCueFiles, Command::kCut, Command::kJoin, Command::kHomepage,
                    Command::kHelpContent, Command::kAbout})
    bar->addAction(action(c));
}

void CMainWindow::BuildCentre() {
  auto* centre = new QWidget(this);
  auto* layout = new QVBoxLayout(centre);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);

  // The tree sits to the left of the list in one horizontal splitter.
  splitter_ = new QSplitter(Qt::Horizontal, centre);
  BuildFolderTree();
  splitter_->addWidget(tree_);

  model_ = new CFileListModel(list_);
  // The model calls this with a list row and the new name when a row is renamed.
  model_->renameFile = [this](std::size_t row, const std::string& name) {
    return RenameEntryFile(list_, row, name, prompts_);
  };
  connect(model_, &CFileListModel::PathsDropped, this,
          [this](const QStringList& paths) { LoadPaths(paths); });
  listView_ = new CFileListView(splitter_);
  listView_->setModel(model_);
  listView_->setRootIsDecorated(false);
  listView_->setUniformRowHeights(true);
  listView_->setAlternatingRowColors(true);
  listView_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  listView_->setSelectionBehavior(QAbstractItemView::SelectRows);
  listView_->setEditTriggers(QAbstractItemView::NoEditTriggers);  // F2 renames
  listView_->setDragEnabled(true);
  listView_->setAcceptDrops(true);
  listView_->setDropIndicatorShown(false);
  listView_->setDragDropMode(QAbstractItemView::DragDrop);
  listView_->setDefaultDropAction(Qt::CopyAction);
  listView_->setContextMenuPolicy(Qt::CustomContextMenu);
  listView_->setAllColumnsShowFocus(true);
  QHeaderView* header = listView_->header();
  header->setSectionsMovable(true);
  header->setSectionsClickable(true);
  header->setSortIndicatorShown(true);
  header->setStretchLastSection(false);
  header->setContextMenuPolicy(Qt::CustomContextMenu);
  // The group column stays hidden; ApplyLayout and CurrentLayout skip it.
  header->setSectionHidden(static_cast<int>(ListColumn::kGroup), true);
  connect(header, &QHeaderView::sectionClicked, this, [this](int column) {
    // The list re-sorts itself and the indicator is then set from the list's sort keys, so the
    // header shows the order the list chose; a grouped view is rebuilt so the model reads its
    // groups again.
    list_.ClickColumn(static_cast<ListColumn>(column));
    listView_->header()->setSortIndicator(
        column, list_.sortKeys().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
    if (grouping_.grouped())
      UpdateGroupingView();
  });
  connect(header, &QHeaderView::customContextMenuRequested, this, &CMainWindow::ShowHeaderMenu);
  connect(listView_, &QTreeView::customContextMenuRequested, this, &CMainWindow::ShowListMenu);
  connect(listView_, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    // Only rows that map to a list row run Cut Selected; group header rows give no row and are
    // ignored.
    if (model_->ListRow(index))
      RunCommand(Command::kCutSelected);
  });
  connect(listView_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CMainWindow::UpdateStatus);
  // The status bar follows selection changes, inserted and removed rows, and resets.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model_, signal, this, &CMainWindow::UpdateStatus);
  connect(model_, &QAbstractItemModel::modelReset, this, &CMainWindow::UpdateStatus);
  // "AutoSizeCol" keeps the columns fitted after every change; a load fits them once at its end.
  for (auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
    connect(model_, signal, this, [this] {
      // During a load rows arrive many times over, so fitting waits for OnLoadFinished.
      if (settings_.autoFitColumns && !loading())
        FitColumns();
    });
  connect(model_, &QAbstractItemModel::modelReset, this, [this] {
    // In a grouped model each top-level row is a group header spanning every column, and all
    // groups are opened after each reset.
    if (model_->grouped()) {
      for (int g = 0; g < model_->rowCount(); ++g)
        listView_->setFirstColumnSpanned(g, {}, true);
      listView_->expandAll();
    }
  });
  splitter_->addWidget(listView_);
  // The list takes any extra width; the tree starts at 240 pixels beside a 900-pixel list.
  splitter_->setStretchFactor(1, 1);
  splitter_->setSizes({240, 900});
  layout->addWidget(splitter_, 1);

  // On a small screen (or a large scale factor) the panels scroll instead of pushing the
  // window past the screen's edge; the list keeps a few rows.
  listView_->setMinimumHeight(listView_->header()->sizeHint().height() +
                              4 * (fontMetrics().height() + 6) + 2 * listView_->frameWidth());
  panelArea_ = new QScrollArea(centre);
  panelArea_->setObjectName(QStringLiteral("panelArea"));
  panelArea_->setWidgetResizable(true);
  panelArea_->setFrameShape(QFrame::NoFrame);
  panelArea_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  panelArea_->hide();  // shown once panels are given
  layout->addWidget(panelArea_);
  setCentralWidget(centre);
}

void CMainWindow::BuildFolderTree() {
  fileSystem_ = new QFileSystemModel(this);
  // Only folders and drives show, and only the name column.
  fileSystem_->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot | QDir::Drives);
  fileSystem_->setRootPath(QDir::rootPath());
  tree_ = new QTreeView(splitter_);
  tree_->setModel(fileSystem_);
  for (int c = 1; c < fileSystem_->columnCount(); ++c)
    tree_->hideColumn(c);
  tree_->setHeaderHidden(true);
  tree_->setContextMenuPolicy(Qt::CustomContextMenu);
  tree_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  connect(tree_, &QTreeView::customContextMenuRequested, this, &CMainWindow::ShowTreeMenu);
  connect(tree_, &QTreeView::clicked, this, &CMainWindow::TreeFolderChosen);
  connect(tree_, &QTreeView::activated, this, &CMainWindow::TreeFolderChosen);
  // The model reads folders in the background: the remembered folder can be brought into view
  // only once the folders above it have been read.
  connect(fileSystem_, &QFileSystemModel::directoryLoaded, this, [this](const QString& loaded) {
    if (treeScrollTarget_.isEmpty())
      return;
    const QModelIndex index = fileSystem_->index(treeScrollTarget_);
    if (!index.isValid())
      return;
    tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
    // The target is kept until its own folder is read; each parent read before it scrolls the tree
    // a step closer.
    if (loaded == treeScrollTarget_)
      treeScrollTarget_.clear();
  });
}

void CMainWindow::SetSettingsPanels(QWidget* panels) {
  // The old panels are deleted later, not at once, since they may be in the middle of handling an
  // event.
  if (QWidget* old = panelArea_->takeWidget())
    old->deleteLater();
  panels_ = panels;
  // Null panels hide the area; otherwise panelsShown_ decides whether it shows.
  if (!panels)
    return panelArea_->hide();
  panelArea_->setWidget(panels);
  panelArea_->setVisible(panelsShown_);
}

// ---- start and close ----

void CMainWindow::OfferToResume(const std::filesystem::path& journalFolder) {
  CResumeQuestion question(this);
  // Each plan the user agrees to resume is run through the same Launch path as a new job.
  sundrel::OfferToResume(journalFolder, question, prompts_,
                         [this](CJobPlan plan) { Launch(std::move(plan)); });
}

void CMainWindow::Start(const QStringList& paths) {
  // Checked before the layout is loaded: no layout file means a first run.
  const bool firstRun = !QFileInfo::exists(layoutPath());
  const WindowLayout layout = LoadWindowLayout(layoutPath());
  ApplyLayout(layout);
  if (firstRun)
    WidenColumnsForFirstRun();
  widenOnFirstLoad_ = firstRun;
  // An empty or unreadable geometry falls back to the maximized start below.
  if (!layout.geometry.isEmpty() && restoreGeometry(layout.geometry)) {
    // Remembered on another display, perhaps a larger one: it still fits this one.
    FitToScreen(*this);
    show();
  } else {
    // The size it returns to from maximized, and keeps where nothing maximizes it: never larger
    // than the screen, whatever the display scale.
    resize(1200, 800);
    FitToScreen(*this);
    showMaximized();
  }
  // Nothing decodes without it (lengths, the lossy join, the preview); the window still opens,
  // for the lossless jobs, once the user knows.
  if (!EnsureMpg123Initialized()) {
    prompts_.ShowMessage("Trouble with mpg123: " + Mpg123InitializationError(), "Fatal Error",
                         MessageIcon::kError);
  }
  // The remembered folder is shown; it is loaded only when no paths were given.
  QString folder = QString::fromStdString(settings_.lastFolder);
  // A remembered folder that no longer exists, or none at all, is replaced by the home folder.
  if (folder.isEmpty() || !QDir(folder).exists())
    folder = QDir::homePath();
  // Whether to load depends only on a folder having been remembered and no paths given, not on
  // whether the folder still exists.
  SelectTreeFolder(folder, paths.isEmpty() && !settings_.lastFolder.empty());
  if (!paths.isEmpty())
    LoadPaths(paths);
  UpdateStatus();
}

void CMainWindow::ApplyLayout(const WindowLayout& layout) {
  QHeaderView* header = listView_->header();
  // The condition is the same as i < kListColumnCount: extra columns in the layout are ignored,
  // and a width of 0 or less keeps the current width.
  for (std::size_t i = 0; i < layout.columns.size() && i + 1 < kListColumnCount + 1u; ++i) {
    const int section = static_cast<int>(i);
    if (section == static_cast<int>(ListColumn::kGroup))
      continue;
    header->setSectionHidden(section, !layout.columns[i].visible);
    if (layout.columns[i].width > 0)
      header->resizeSection(section, layout.columns[i].width);
  }
  // Sort keys are set before the grouping, and an empty list of keys leaves the indicator as it
  // was.
  list_.SetSortKeys(layout.sortKeys);
  if (!layout.sortKeys.empty()) {
    header->setSortIndicator(
        static_cast<int>(layout.sortKeys.keys().front().column),
        layout.sortKeys.ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  tree_->setVisible(layout.showTree);
  if (layout.groupColumn != kNotGrouped)
    grouping_.GroupByColumn(layout.groupColumn, false);
  else if (grouping_.grouped())
    grouping_.GroupByColumn(kNotGrouped);
  UpdateGroupingView();
}

void CMainWindow::WidenColumnsForFirstRun() {
  // The remembered widths were made for 96 dots per inch and a small font; on a first run the
  // titles are shown whole, and the widths grow with the display.
  QHeaderView* header = listView_->header();
  // Never below 1: at 144 dots per inch the scale is 1.5, so a 100-pixel column becomes 150 unless
  // its title plus margins needs more.
  const double scale = std::max(1.0, logicalDpiX() / 96.0);
  const QFontMetrics metrics(header->font());
  // Room for the margin on both sides of the title and for the sort mark.
  const int margins = 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) +
                      style()->pixelMetric(QStyle::PM_HeaderMarkSize, nullptr, header);
  for (int c = 0; c < kListColumnCount; ++c) {
    if (header->isSectionHidden(c))
      continue;
    const QString title = model_->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
    const int titleWidth = metrics.horizontalAdvance(title) + margins;
    const int width = std::max(static_cast<int>(header->sectionSize(c) * scale), titleWidth);
    header->resizeSection(c, width);
  }
}

void CMainWindow::WidenColumnsToRows() {
  // A one-time widening: cleared at once so later loads leave the widths alone.
  widenOnFirstLoad_ = false;
  // Columns cut their texts short only where the texts are long; none takes more than a third
  // of the list.
  QHeaderView* header = listView_->header();
  // The cap is never below the default section size: a 900-pixel viewport allows 300 pixels per
  // column.
  const int most = std::max(header->defaultSectionSize(), listView_->viewport()->width() / 3);
  // The rows in view and a couple of hundred more tell the widths well enough; measuring a
  // thousand rows in every column would hold the window up after a large load.
  const int precision = header->resizeContentsPrecision();
  // The old precision is restored after the loop so other resizing keeps its own setting.
  header->setResizeContentsPrecision(200);
  for (int c = 0; c < kListColumnCount; ++c) {
    if (header->isSectionHidden(c))
      continue;
    const int wanted = std::min(static_cast<CFileListView*>(listView_)->ContentWidth(c), most);
    // Columns only ever widen here; a column already wider than its contents keeps its width.
    if (wanted > header->sectionSize(c))
      header->resizeSection(c, wanted);
  }
  header->setResizeContentsPrecision(precision);
}

WindowLayout CMainWindow::CurrentLayout() const {
  // Starts from the defaults, so the group column and any width of 0 keep their default values.
  WindowLayout layout = DefaultWindowLayout();
  const QHeaderView* header = listView_->header();
  for (std::size_t i = 0; i < layout.columns.size(); ++i) {
    const int section = static_cast<int>(i);
    if (section == static_cast<int>(ListColumn::kGroup))
      continue;
    layout.columns[i].visible = !header->isSectionHidden(section);
    const int width = header->sectionSize(section);
    if (width > 0)
      layout.columns[i].width = width;
  }
  layout.sortKeys = list_.sortKeys();
  // isHidden shows an explicit hide even while the window itself is not shown, where isVisible
  // would be false for every child.
  layout.showTree = !tree_->isHidden();
  layout.groupColumn = grouping_.grouped() ? grouping_.groupColumn() : kNotGrouped;
  layout.geometry = saveGeometry();
  return layout;
}

void CMainWindow::closeEvent(QCloseEvent* event) {
  CloseSequence();
  event->accept();
}

void CMainWindow::CloseSequence() {
  // closeEvent and EndSession both come here; closing_ makes the loader's cancel and the saving
  // happen once.
  if (closing_)
    return;
  // The loader stops after the file it reads; its late rows are not wanted.
  loader_->Cancel();
  closing_ = true;
  SaveState();
}

void CMainWindow::SaveState() {
  const QString folder = CurrentTreeFolder();
  // An empty tree folder keeps the last folder saved before.
  if (!folder.isEmpty())
    settings_.lastFolder = folder.toStdString();
  store_.SaveSettings(settings_);
  SaveWindowLayout(layoutPath(), CurrentLayout());
  store_.SavePatternList(patterns_);
}

void CMainWindow::EndSession(std::function<void()> quit) {
  // While a job window is open this checks again every 20 ms; quit is moved along each time, so it
  // runs once, after the job window has closed.
  if (launcher_ && launcher_->Running()) {
    // The job's window runs its own event loop inside Launch: cancel the job there and come
    // back once that loop has returned, so that its tasks have removed their partial files.
    launcher_->CancelForSessionEnd();
    QTimer::singleShot(20, this,
                       [this, quit = std::move(quit)]() mutable { EndSession(std::move(quit)); });
    return;
  }
  CloseSequence();
  if (quit)
    quit();
}

// ---- loading ----

void CMainWindow::TakeLoaderReports() {
  // A message box opened by a report runs the event loop: the next wake waits for it.
  if (takingReports_ || !loader_)
    return;
  // Set around TakeFinished so a wake queued during a message box returns at once instead of
  // taking reports inside the running one.
  takingReports_ = true;
  loader_->TakeFinished();
  takingReports_ = false;
}

void CMainWindow::LoadPaths(const QStringList& paths) {
  if (paths.isEmpty())
    return;
  if (loading()) {
    // Paths handed in during a load wait here; OnLoadFinished loads them.
    pendingPaths_ += paths;
    return;
  }
  std::vector<std::filesystem::path> list;
  for (const QString& path : paths)
    list.emplace_back(QDir::cleanPath(QFileInfo(path).absoluteFilePath()).toStdString());
  loader_->AddPaths(std::move(list), loadOptions());
}

void CMainWindow::OnLoadStarted() {
  setWindowTitle(kLoadingCaption);
  if (loadingIndicator_)
    loadingIndicator_(true);
  tree_->setEnabled(false);
  // While files load, the window is closed through the processing box's Cancel first.
  action(Command::kExit)->setEnabled(false);
  progressText_.clear();
  processing_->setLabelText(QString());
  processing_->setValue(0);  // shown if still loading after the minimum duration
}

void CMainWindow::OnEntriesAdded(std::size_t, std::size_t) {
  // The counts are not used; the status is worked out again from the whole list.
  UpdateStatus();
}

void CMainWindow::OnProgress(const std::string& text) {
  progressText_ = text;
  processing_->setLabelText(QString::fromStdString(text));
}

void CMainWindow::OnMessage(const std::string& text, const std::string& caption, MessageIcon icon) {
  // Shown after the reports in hand are taken, so the rows keep their order.
  QMetaObject::invokeMethod(
      this, [this, text, caption, icon] { prompts_.ShowMessage(text, caption, icon); },
      Qt::QueuedConnection);
}

void CMainWindow::OnLoadFinished(bool, bool replaced) {
  // A replaced load leaves the loading state in place: the caption, the disabled tree and Exit,
  // and the processing box stay as they are.
  if (replaced)
    return;
  processing_->reset();
  processing_->hide();
  setWindowTitle(kCaption);
  if (loadingIndicator_)
    loadingIndicator_(false);
  tree_->setEnabled(true);
  action(Command::kExit)->setEnabled(true);
  // With no sort keys the indicator falls back to the Name column.
  listView_->header()->setSortIndicator(
      static_cast<int>(list_.sortKeys().empty() ? ListColumn::kName
                                                : list_.sortKeys().keys().front().column),
      list_.sortKeys().ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
  if (grouping_.grouped()) {
    grouping_.RefreshGrouping();
    UpdateGroupingView();
  }
  // Fitting every column wins over the first run's widening when both apply, and an empty list is
  // never widened.
  if (settings_.autoFitColumns)
    FitColumns();
  else if (widenOnFirstLoad_ && !list_.empty())
    WidenColumnsToRows();
  UpdateStatus();
  if (!pendingPaths_.isEmpty()) {
    // exchange empties pendingPaths_ before LoadPaths runs, so the queued paths are not added to
    // themselves.
    const QStringList paths = std::exchange(pendingPaths_, {});
    LoadPaths(paths);
  }
  // Emitted last, once the list, the view and any queued load are in place.
  emit LoadFinished();
}

// ---- status, grouping, columns ----

std::vector<std::size_t> CMainWindow::SelectedRows() const {
  std::vector<std::size_t> rows;
  for (const QModelIndex& index : listView_->selectionModel()->selectedRows()) {
    // Group header rows have no list row and are left out.
    if (const std::optional<std::size_t> row = model_->ListRow(index))
      rows.push_back(*row);
  }
  return NormalizedRows(rows, list_.size());
}

void CMainWindow::UpdateStatus() {
  if (!listStatus_)
    return;
  listStatus_->setText(QString::fromStdString(list_.StatusText()));
  selectionStatus_->setText(QString::fromStdString(list_.SelectionStatusText(SelectedRows())));
}

void CMainWindow::UpdateGroupingView() {
  // Records which grouping mode the view is now built for.
  shownClmMode_ = settings_.groupingMode;
  if (grouping_.grouped())
    model_->SetGroupSource([this] { return grouping_.Groups(); });
  else if (model_->grouped())
    model_->ClearGroupSource();
  listView_->setRootIsDecorated(model_->grouped());
  // The names are indented under their group: give them the room they lost.
  if (model_->grouped())
    WidenColumnsToRows();
  UpdateActionStates();
}

void CMainWindow::UpdateActionStates() {
  const bool grouped = model_->grouped();
  for (Command c :
       {Command::kMoveUp, Command::kMoveDown, Command::kMoveToTop, Command::kMoveToBottom})
    action(c)->setEnabled(!grouped);
  for (const GroupingCommand& command : GroupingCommands())
    groupingAction(command.id)
        ->setChecked(GroupingCommandChecked(command.id, grouping_, settings_));
}

void CMainWindow::RunGrouping(GroupingCommandId id) {
  RunGroupingCommand(id, grouping_);
  UpdateGroupingView();
}

void CMainWindow::FitColumns() {
  for (int c = 0; c < kListColumnCount; ++c) {
    // Hidden columns keep their widths.
    if (!listView_->header()->isSectionHidden(c))
      listView_->resizeColumnToContents(c);
  }
}

// ---- drops ----

void CMainWindow::dragEnterEvent(QDragEnterEvent* event) {
  // Only drags carrying URLs are accepted; other data is refused at the edge.
  if (event->mimeData()->hasUrls())
    event->acceptProposedAction();
}

void CMainWindow::dropEvent(QDropEvent* event) {
  QStringList paths;
  for (const QUrl& url : event->mimeData()->urls()) {
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile());
  }
  // A drop while files load is dropped, as the loader does.
  if (!paths.isEmpty() && !loading())
    LoadPaths(paths);
  // Accepted even when nothing loads, so the drag always ends as a drop.
  event->acceptProposedAction();
}

}  // namespace sundrel::gui
