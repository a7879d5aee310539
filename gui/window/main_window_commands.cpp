// The main window's commands: each hands the rows or paths to the model that does the work.
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QScrollArea>
#include <QSplitter>
#include <QTreeView>
#include <QUrl>
#include <functional>

#include "app/jobs/grouping_menu.h"
#include "app/jobs/list_columns.h"
#include "app/jobs/list_commands.h"
#include "gui/filelist/file_list_model.h"
#include "gui/window/fallback_job_launcher.h"
#include "gui/window/main_window.h"
#include "sundrel_version.h"

namespace sundrel::gui {

namespace {

// The manual installed beside the program (<prefix>/bin/../share/doc/sundrel), else the one in
// the source tree the program was built from.
QString UserManualPath() {
  // The manual is looked for relative to the executable's own folder, so the check holds wherever
  // the program was installed.
  const QString installed = QDir(QCoreApplication::applicationDirPath())
                                .filePath(QString::fromUtf8(kSundrelInstalledManual));
  // cleanPath folds the ".." step so the opened URL shows a plain path; when the installed file is
  // absent, the source-tree path is returned without being checked.
  if (QFileInfo::exists(installed))
    return QDir::cleanPath(installed);
  return QString::fromUtf8(kSundrelSourceManual);
}

}  // namespace

namespace {

// fromStdString reads the bytes as UTF-8.
QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

// Asks the desktop's file manager to show `path` (or its properties); when none answers, the
// folder opens with the default handler, and when nothing opens it either, `nothingAnswered`
// says so. The call never holds up the window.
void ShowInFileManager(QObject* context, const QString& method, const QString& path,
                       const QString& folder, std::function<void()> nothingAnswered) {
  // ShowItems and ShowItemProperties both take a list of URIs and a startup id; the empty QString
  // sent second is that id.
  QDBusMessage call =
      QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                     QStringLiteral("/org/freedesktop/FileManager1"),
                                     QStringLiteral("org.freedesktop.FileManager1"), method);
  call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
  // asyncCall returns at once with a 3000 ms timeout; the watcher is parented to `context`, so it
  // goes away with the window if no answer has come by then.
  auto* watcher =
      new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call, 3000), context);
  QObject::connect(watcher, &QDBusPendingCallWatcher::finished, context,
                   [folder, nothingAnswered](QDBusPendingCallWatcher* done) {
                     // Only a D-Bus error (no service, timeout, refused call) leads to the
                     // fallback, which opens the folder rather than selecting the file;
                     // nothingAnswered runs only when that fallback fails too and a callback was
                     // given.
                     if (done->isError() &&
                         !QDesktopServices::openUrl(QUrl::fromLocalFile(folder)) && nothingAnswered)
                       nothingAnswered();
                     // deleteLater rather than delete, because the watcher is still emitting
                     // finished.
                     done->deleteLater();
                   });
}

// Converts each dialog result in order, keeping duplicates.
std::vector<std::filesystem::path> Paths(const QStringList& files) {
  std::vector<std::filesystem::path> paths;
  for (const QString& file : files)
    paths.emplace_back(file.toStdString());
  return paths;
}

}  // namespace

JobBuildContext CMainWindow::BuildContext() {
  // The last field is true while a load is running or the window is closing, as seen at the moment
  // the command runs.
  return {list_, settings_, patterns_, prompts_, loading() || closing_};
}

void CMainWindow::Launch(CJobPlan plan) {
  // Rows the job leaves out that no task will log are named once, before it runs.
  if (!plan.leftOut.empty())
    prompts_.ShowMessage(UnreadableSkippedText(plan.leftOut), kUnreadableSkippedCaption,
                         MessageIcon::kWarning);
  // The warning above is shown even when nothing is left to run; an empty plan stops here.
  if (plan.empty())
    return;
  // Without the configured launcher, a fallback launcher is built on first use and reused for
  // later plans; it shares prompts_ and afterDone_ with the window.
  if (!launcher_) {
    if (!fallbackLauncher_)
      fallbackLauncher_ = std::make_unique<CFallbackJobLauncher>(this, prompts_, afterDone_);
    fallbackLauncher_->Launch(std::move(plan));
    return;
  }
  launcher_->Launch(std::move(plan));
}

// Every case either acts on the selection from SelectedRows(), hands paths to loader_ or list_, or
// builds a job plan for Launch; cases that open a dialog do nothing when it is cancelled.
void CMainWindow::RunCommand(Command command) {
  using C = Command;
  switch (command) {
    case C::kAddFiles: {
      // Four filters separated by ";;"; with no selected filter given, the first, combined one is
      // used.
      const QStringList files = QFileDialog::getOpenFileNames(
          this, QString(), Text(settings_.lastFolder),
          QStringLiteral("Audio Files (*.mp3 *.mp2 *.mp1);;Mp3 File ( *.mp3) (*.mp3);;"
                         "Mp2 File ( *.mp2) (*.mp2);;Mp1 File ( *.mp1) (*.mp1)"));
      // An empty list means the dialog was cancelled.
      if (!files.isEmpty())
        loader_->AddFiles(Paths(files), loadOptions());
      break;
    }
    case C::kAddFolder:
    case C::kAddFolderWithSubfolders: {
      // Both folder commands share one dialog; only its title and the recursive flag passed to
      // AddFolder differ.
      const bool subfolders = command == C::kAddFolderWithSubfolders;
      const QString folder = QFileDialog::getExistingDirectory(
          this,
          subfolders ? QStringLiteral("Add a Folder including sub-folders")
                     : QStringLiteral("Add a Folder excluding sub-folders"),
          Text(settings_.lastFolder));
      if (!folder.isEmpty())
        loader_->AddFolder(folder.toStdString(), subfolders, loadOptions());
      break;
    }
    case C::kAddCueFiles: {
      const QStringList sheets = QFileDialog::getOpenFileNames(
          this, QString(), Text(settings_.lastFolder), QStringLiteral("Cue Files (*.cue)"));
      if (!sheets.isEmpty())
        loader_->AddCueSheets(Paths(sheets), loadOptions());
      break;
    }
    case C::kExit:
      close();
      break;
    case C::kOpen:
      OpenSelected();
      break;
    case C::kOpenContainingFolder:
      ShowInFileManager(false);
      break;
    case C::kProperties:
      ShowInFileManager(true);
      break;
    case C::kRenameFile:
      RenameSelected();
      break;
    case C::kCopy:
      CopySelected();
      break;
    case C::kPaste:
      Paste();
      break;
    case C::kSelectAll:
      listView_->selectAll();
      break;
    case C::kSelectNone:
      listView_->clearSelection();
      break;
    // Builds the complement of the selection: with 5 rows and rows 1 and 3 selected, rows 0, 2 and
    // 4 become the selection. binary_search relies on SelectedRows() returning rows in ascending
    // order.
    case C::kReverseSelect: {
      std::vector<std::size_t> rows;
      const std::vector<std::size_t> selected = SelectedRows();
      for (std::size_t row = 0; row < list_.size(); ++row) {
        if (!std::binary_search(selected.begin(), selected.end(), row))
          rows.push_back(row);
      }
      SelectRows(rows);
      break;
    }
    case C::kSelectNext:
      // When NextSelectedRow gives no row, the selection is left as it is.
      if (const std::optional<std::size_t> next = NextSelectedRow(SelectedRows(), list_.size()))
        SelectRows({*next});
      break;
    case C::kMoveUp:
      Move(&CFileList::MoveUp);
      break;
    case C::kMoveDown:
      Move(&CFileList::MoveDown);
      break;
    case C::kMoveToTop:
      Move(&CFileList::MoveToTop);
      break;
    case C::kMoveToBottom:
      Move(&CFileList::MoveToBottom);
      break;
    case C::kRemoveSelected:
      list_.RemoveRows(SelectedRows());
      break;
    case C::kRemoveDead:
      list_.RemoveDead();
      break;
    case C::kRemoveDuplicates:
      list_.RemoveDuplicates();
      break;
    case C::kRemoveAll:
      list_.RemoveAll();
      break;
    case C::kDeleteFiles:
      DeleteSelectedFiles(list_, SelectedRows(), prompts_);
      break;
    case C::kShowHideFolderTree:
      // A hidden tree is shown and a shown tree hidden.
      tree_->setVisible(tree_->isHidden());
      break;
    case C::kShowHideControlPanel:
      // panelsShown_ keeps the user's choice on its own, so the area appears only when chosen and
      // panels_ is set.
      panelsShown_ = !panelsShown_;
      panelArea_->setVisible(panelsShown_ && panels_);
      break;
    case C::kAlwaysOptimizeColumnWidth:
      settings_.autoFitColumns = !settings_.autoFitColumns;
      // Turning the option on fits the columns at once; turning it off leaves the current widths.
      if (settings_.autoFitColumns)
        FitColumns();
      break;
    case C::kOptimizeColumnWidth:
      FitColumns();
      break;
    case C::kCut:
      Launch(CutFiles(BuildContext(), JobRows::All(list_)));
      break;
    case C::kCutSelected:
      Launch(CutFiles(BuildContext(), JobRows::Selected(list_, SelectedRows())));
      break;
    case C::kCutSection:
      // Without a section editor the command only informs the user and launches nothing.
      if (!sectionEditor_) {
        prompts_.ShowMessage("The section editor is not available in this build.",
                             MessageIcon::kInformation);
        break;
      }
      Launch(CutSection(BuildContext(), list_.EntriesAt(SelectedRows()), *sectionEditor_));
      break;
    case C::kJoin:
    case C::kJoinSelected:
    case C::kJoinByGroups: {
      const std::optional<bool> lossless = JoinIsLossless(settings_);
      // An empty result cancels all three join commands before any plan is built.
      if (!lossless)
        break;
      // kJoinByGroups joins the groups of grouping_; kJoin takes every row and kJoinSelected only
      // the selected ones.
      if (command == C::kJoinByGroups)
        Launch(JoinGroups(BuildContext(), grouping_, *lossless));
      else
        Launch(JoinFiles(
            BuildContext(),
            command == C::kJoin ? JobRows::All(list_) : JobRows::Selected(list_, SelectedRows()),
            *lossless));
      break;
    }
    case C::kHelpContent:
      // On failure the message names the manual's path so it can be opened by hand.
      if (!QDesktopServices::openUrl(QUrl::fromLocalFile(UserManualPath()))) {
        prompts_.ShowMessage("No web browser answered, so the manual cannot be shown. It is at " +
                                 UserManualPath().toStdString(),
                             MessageIcon::kWarning);
      }
      break;
    case C::kHomepage:
      QDesktopServices::openUrl(QUrl(QString::fromUtf8(kSundrelHomepageUrl)));
      break;
    case C::kEmailSupport:
      // SUNDREL_SUPPORT_EMAIL is a string literal joined to "mailto:" at compile time.
      QDesktopServices::openUrl(QUrl(QStringLiteral("mailto:" SUNDREL_SUPPORT_EMAIL)));
      break;
    case C::kOnlineSupport:
      QDesktopServices::openUrl(QUrl(QString::fromUtf8(kSundrelSupportUrl)));
      break;
    case C::kAbout:
      ShowAbout();
      break;
    case C::kRefreshTree: {
      // Reloads the folder shown in the tree; with no current folder nothing happens.
      const QString folder = CurrentTreeFolder();
      if (!folder.isEmpty())
        SelectTreeFolder(folder, true);
      break;
    }
  }
}

void CMainWindow::ShowAbout() {
  QMessageBox box(this);
  box.setWindowTitle(QStringLiteral("About Sundrel"));
  box.setIconPixmap(windowIcon().pixmap(64, 64));
  // Rich text lets the heading be bold and the informative text carry links.
  box.setTextFormat(Qt::RichText);
  box.setText(QStringLiteral("<b>Sundrel %1</b>").arg(QString::fromUtf8(kSundrelVersion)));
  box.setInformativeText(
      QStringLiteral("Cuts and joins MPEG audio files without loss.<br><br>"
                     "<a href=\"%1\">Homepage</a> &nbsp; <a href=\"%2\">Support</a>")
          .arg(QString::fromUtf8(kSundrelHomepageUrl), QString::fromUtf8(kSundrelSupportUrl)));
  box.setTextInteractionFlags(Qt::TextBrowserInteraction);
  // setOpenExternalLinks on every child label makes a click open the link in the browser instead
  // of only emitting linkActivated.
  for (QLabel* label : box.findChildren<QLabel*>())
    label->setOpenExternalLinks(true);
  box.setStandardButtons(QMessageBox::Ok);
  box.exec();
}

QMenu* CMainWindow::createPopupMenu() {
  // The base class returns null when there are no toolbars or docks; a new menu parented to the
  // window then takes its place.
  QMenu* menu = QMainWindow::createPopupMenu();
  if (!menu)
    menu = new QMenu(this);
  menu->addSeparator();
  menu->addAction(QStringLiteral("&About"), this, [this] { RunCommand(Command::kAbout); });
  return menu;
}

void CMainWindow::UpdateGroupingTexts() {
  // Relabels every grouping action from the current settings_, so the labels follow changed
  // settings.
  for (const GroupingCommand& command : GroupingCommands())
    groupingAction(command.id)
        ->setText(QString::fromStdString(GroupingMenuText(command.id, false, settings_)));
}

void CMainWindow::ApplySettingChanged(const QString& key) {
  // Only the three grouping keys cause a relabel; every other key is ignored here.
  if (key == QLatin1String("GrpCount") || key == QLatin1String("GrpLength") ||
      key == QLatin1String("GrpSize"))
    UpdateGroupingTexts();
}

void CMainWindow::ApplyOptionsReset() {
  // The folder shown stays the remembered one; the rest follows the defaults.
  const QString folder = CurrentTreeFolder();
  // An empty path means no tree selection, and the reset value of lastFolder then stays.
  if (!folder.isEmpty())
    settings_.lastFolder = folder.toStdString();
  // The check mark is set straight from the reset value rather than through RunCommand, whose case
  // would flip autoFitColumns.
  action(Command::kAlwaysOptimizeColumnWidth)->setChecked(settings_.autoFitColumns);
  if (settings_.autoFitColumns)
    FitColumns();
  // The list still shows its grouping: "ClmMode" says which, as before the reset.
  settings_.groupingMode = shownClmMode_;
  // The grouping is recomputed only when the list is grouped, and the view then follows it.
  if (grouping_.grouped()) {
    grouping_.RefreshGrouping();
    UpdateGroupingView();
  }
  UpdateGroupingTexts();
  // Action states and the status bar are refreshed last, once settings and grouping are final.
  UpdateActionStates();
  UpdateStatus();
}

// ---- list commands ----

void CMainWindow::SelectRows(const std::vector<std::size_t>& rows) {
  QItemSelection selection;
  for (std::size_t row : rows) {
    const QModelIndex index = model_->IndexOfListRow(row);
    // Rows for which IndexOfListRow gives an invalid index are left out.
    if (index.isValid())
      selection.select(index, index);
  }
  // ClearAndSelect replaces the earlier selection and Rows widens each index to its whole row; an
  // empty `rows` clears the selection.
  listView_->selectionModel()->select(
      selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  if (!rows.empty()) {
    const QModelIndex first = model_->IndexOfListRow(rows.front());
    // NoUpdate moves the current index to the first given row without touching the selection just
    // made.
    listView_->selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    listView_->scrollTo(first);
  }
  UpdateStatus();
}

// `move` is a CFileList member such as MoveUp; it returns the row to scroll to, or nothing.
void CMainWindow::Move(
    std::optional<std::size_t> (CFileList::*move)(const std::vector<std::size_t>&)) {
  // Moves are ignored while the view is grouped.
  if (model_->grouped())
    return;
  if (const std::optional<std::size_t> row = (list_.*move)(SelectedRows()))
    listView_->scrollTo(model_->IndexOfListRow(*row));
}

void CMainWindow::RenameSelected() {
  const std::vector<std::size_t> rows = SelectedRows();
  if (rows.empty())
    return;
  // The first selected row's column 0 is made current before editing, so the editor opens on that
  // cell.
  const QModelIndex index = model_->IndexOfListRow(rows.front(), 0);
  listView_->setCurrentIndex(index);
  listView_->edit(index);
}

void CMainWindow::OpenSelected() {
  const std::vector<std::size_t> rows = SelectedRows();
  if (rows.empty())
    return;
  // Copied, not referenced: the question below runs the event loop, and the list may change
  // meanwhile.
  const CListEntry entry = list_.rows()[rows.front()];
  const QString path = Text(entry.FullPath());
  if (!QFileInfo::exists(path)) {
    if (prompts_.AskYesNo("File NOT Found!  Remove It from the List?", "Sundrel",
                          MessageIcon::kWarning)) {
      // The question ran the event loop: the row is found again by its file.
      list_.RemoveIf([&](std::size_t, const CListEntry& row) {
        // Matching path, cue flag and track number means the other tracks of the same cue file are
        // kept.
        return row.FullPath() == entry.FullPath() && row.isCueTrack == entry.isCueTrack &&
               row.trackNumber == entry.trackNumber;
      });
    }
    return;
  }
  // When no handler opens the file, the message is shown and then the file's folder, entry.path,
  // is opened instead.
  if (!QDesktopServices::openUrl(QUrl::fromLocalFile(path))) {
    prompts_.ShowMessage("There is no application associated with the given file name extension.",
                         MessageIcon::kWarning);
    QDesktopServices::openUrl(QUrl::fromLocalFile(Text(entry.path)));
  }
}

void CMainWindow::ShowInFileManager(bool properties) {
  const std::vector<std::size_t> rows = SelectedRows();
  if (rows.empty())
    return;
  const CListEntry& entry = list_.rows()[rows.front()];
  // Copied into the callback because the answer comes later, when the entry reference may no
  // longer be valid.
  const std::string folder = entry.path;
  // The file itself is to be shown; its folder is the fallback target when no file manager
  // answers.
  gui::ShowInFileManager(
      this, properties ? QStringLiteral("ShowItemProperties") : QStringLiteral("ShowItems"),
      Text(entry.FullPath()), Text(entry.path), [this, folder] {
        prompts_.ShowMessage("No file manager answered, so the folder cannot be shown: " + folder,
                             MessageIcon::kWarning);
      });
}

void CMainWindow::CopySelected() {
  const std::vector<std::size_t> rows = SelectedRows();
  if (rows.empty())
    return;
  QList<QUrl> urls;
  QByteArray gnome("copy");
  for (std::size_t row : rows) {
    const QUrl url = QUrl::fromLocalFile(Text(list_.rows()[row].FullPath()));
    // Duplicate URLs are dropped, so two cue tracks of one file give a single entry.
    if (urls.contains(url))
      continue;
    urls.push_back(url);
    // The second format is a "copy" line followed by one encoded URL per line, which file managers
    // read as copied files.
    gnome += "\n" + url.toEncoded();
  }
  // The clipboard takes ownership of the QMimeData, so it is made with new and not deleted here.
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
  QApplication::clipboard()->setMimeData(data);
}

void CMainWindow::Paste() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  // Nothing is pasted while a load runs or when the clipboard holds no URLs; non-local URLs are
  // dropped below.
  if (!data || !data->hasUrls() || loading())
    return;
  QStringList paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile())
      paths.push_back(url.toLocalFile());
  }
  LoadPaths(paths);
}

// ---- context menus ----

void CMainWindow::ShowListMenu(const QPoint& position) {
  const QModelIndex index = listView_->indexAt(position);
  // A click on empty space, or on an index that ListRow maps to no list row, gives the shorter
  // menu below.
  const bool onRow = model_->ListRow(index).has_value();
  // Enabled states are refreshed first, since the menu shows the shared actions as they stand.
  UpdateActionStates();
  QMenu menu(this);
  if (onRow) {
    menu.addAction(action(Command::kCutSelected));
    // The default action is drawn in bold.
    menu.setDefaultAction(action(Command::kCutSelected));
    menu.addAction(action(Command::kCutSection));
    menu.addAction(action(Command::kJoinSelected));
    menu.addAction(action(Command::kJoinByGroups));
    BuildGroupingMenu(menu.addMenu(QStringLiteral("Grouping")), true, true);
    menu.addSeparator();
    for (Command c : {Command::kOpen, Command::kOpenContainingFolder, Command::kRenameFile,
                      Command::kCopy, Command::kPaste, Command::kSelectAll, Command::kSelectNone,
                      Command::kReverseSelect, Command::kSelectNext, Command::kMoveUp,
                      Command::kMoveDown, Command::kMoveToTop, Command::kMoveToBottom,
                      Command::kRemoveSelected, Command::kRemoveDead, Command::kRemoveDuplicates,
                      Command::kRemoveAll, Command::kDeleteFiles, Command::kProperties})
      menu.addAction(action(c));
  } else {
    menu.addAction(action(Command::kJoinByGroups));
    BuildGroupingMenu(menu.addMenu(QStringLiteral("Grouping")), true, false);
    menu.addSeparator();
    for (Command c : {Command::kPaste, Command::kSelectAll, Command::kSelectNone,
                      Command::kReverseSelect, Command::kSelectNext, Command::kRemoveDead,
                      Command::kRemoveDuplicates, Command::kRemoveAll})
      menu.addAction(action(c));
  }
  // The position comes in viewport coordinates, hence the mapping through viewport().
  menu.exec(listView_->viewport()->mapToGlobal(position));
}

void CMainWindow::ShowHeaderMenu(const QPoint& position) {
  QHeaderView* header = listView_->header();
  // -1 when the click lies past the last section; no width item is offered then.
  const int clicked = header->logicalIndexAt(position);
  QMenu menu(this);
  // c serves both as the header's logical section and as the index into ListColumns(), so the two
  // orders must match; kGroup gets no item.
  for (int c = 0; c < kListColumnCount; ++c) {
    if (c == static_cast<int>(ListColumn::kGroup))
      continue;
    QAction* item =
        menu.addAction(QString::fromUtf8(ListColumns()[static_cast<std::size_t>(c)].header));
    item->setCheckable(true);
    item->setChecked(!header->isSectionHidden(c));
    // Toggling an item hides or shows its column at once, while the menu is still open.
    connect(item, &QAction::toggled, this,
            [header, c](bool on) { header->setSectionHidden(c, !on); });
  }
  if (clicked >= 0) {
    menu.addSeparator();
    menu.addAction(QStringLiteral("Optimize Current Column Width"), this,
                   [this, clicked] { listView_->resizeColumnToContents(clicked); });
  }
  menu.exec(header->viewport()->mapToGlobal(position));
}

// ---- folder tree ----

QString CMainWindow::CurrentTreeFolder() const {
  const QModelIndex index = tree_->currentIndex();
  // Empty when the tree has no current index.
  return index.isValid() ? fileSystem_->filePath(index) : QString();
}

void CMainWindow::TreeFolderChosen(const QModelIndex& index) {
  // Ignored during a load; otherwise it records history, remembers the folder and asks loader_ to
  // load it.
  if (!index.isValid() || loading())
    return;
  const QString folder = fileSystem_->filePath(index);
  // Ctrl and Shift are read at call time, so whichever modifiers are held then go to the loader.
  const Qt::KeyboardModifiers keys = QApplication::keyboardModifiers();
  // Works like browser history: a new folder drops the entries after the current place, then is
  // appended. With [A,B,C] at place 1 (B), choosing D gives [A,B,D] at place 2; choosing B again
  // changes nothing.
  if (treeHistoryPlace_ < 0 || treeHistory_.value(treeHistoryPlace_) != folder) {
    treeHistory_ = treeHistory_.mid(0, treeHistoryPlace_ + 1);
    treeHistory_.push_back(folder);
    treeHistoryPlace_ = static_cast<int>(treeHistory_.size()) - 1;
  }
  settings_.lastFolder = folder.toStdString();
  loader_->SelectTreeFolder(folder.toStdString(), keys & Qt::ControlModifier,
                            keys & Qt::ShiftModifier, loadOptions());
}

void CMainWindow::SelectTreeFolder(const QString& folder, bool load) {
  // A path the file-system model cannot index is ignored.
  const QModelIndex index = fileSystem_->index(folder);
  if (!index.isValid())
    return;
  // Every ancestor is expanded so the folder's row is shown before it is made current and centred.
  for (QModelIndex above = index.parent(); above.isValid(); above = above.parent())
    tree_->expand(above);
  tree_->setCurrentIndex(index);
  tree_->expand(index);
  tree_->scrollTo(index, QAbstractItemView::PositionAtCenter);
  // The target is kept as the model spells the path, which may differ from the string passed in.
  treeScrollTarget_ = fileSystem_->filePath(index);
  if (load)
    TreeFolderChosen(index);
}

void CMainWindow::TreeGo(int step) {
  // Step 0 goes to the parent folder; -1 and 1 move through the history.
  if (step == 0) {  // up
    QDir folder(CurrentTreeFolder());
    // cdUp fails at the root, and nothing changes then.
    if (folder.cdUp())
      SelectTreeFolder(folder.absolutePath(), true);
    return;
  }
  const int place = treeHistoryPlace_ + step;
  // Steps out of range do nothing, e.g. Back at place 0.
  if (place < 0 || place >= treeHistory_.size())
    return;
  // The place is set before selecting, so TreeFolderChosen finds the same folder at that place and
  // leaves the history as it is.
  treeHistoryPlace_ = place;
  SelectTreeFolder(treeHistory_[place], true);
}

void CMainWindow::TreeCreateFolder() {
  const QModelIndex parent = tree_->currentIndex();
  if (!parent.isValid())
    return;
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, QStringLiteral("Create Folder"), QStringLiteral("Folder name:"),
                            QLineEdit::Normal, QStringLiteral("New Folder"), &ok);
  // Empty names, names with '/', "." and ".." are refused without a message.
  if (ok && !name.isEmpty() && !name.contains('/') && name != "." && name != "..")
    fileSystem_->mkdir(parent, name);
}

void CMainWindow::TreeRenameFolder() {
  const QString folder = CurrentTreeFolder();
  if (folder.isEmpty())
    return;
  QFileInfo info(folder);
  bool ok = false;
  const QString name =
      QInputDialog::getText(this, QStringLiteral("Rename"), QStringLiteral("New name:"),
                            QLineEdit::Normal, info.fileName(), &ok);
  // A cancel or an unchanged name does nothing.
  if (!ok || name.isEmpty() || name == info.fileName())
    return;
  // The checks run left to right, so the rename is tried only after the name checks pass and no
  // entry of that name exists.
  if (name.contains('/') || name == "." || name == ".." ||
      QFileInfo::exists(info.dir().filePath(name)) ||
      !QDir().rename(folder, info.dir().filePath(name)))
    prompts_.ShowMessage("Fail to Rename Folder!", MessageIcon::kError);
}

void CMainWindow::TreeDeleteFolder() {
  const QModelIndex index = tree_->currentIndex();
  if (!index.isValid())
    return;
  const QString folder = fileSystem_->filePath(index);
  // QFileSystemModel::remove deletes a folder together with all its contents, hence the question
  // first.
  if (!prompts_.AskYesNo(
          "Permanently Delete the Folder \"" + folder.toStdString() + "\", Are You Sure?",
          "Confirmation", MessageIcon::kWarning))
    return;
  if (!fileSystem_->remove(index))
    prompts_.ShowMessage("Fail to Delete Folder!", MessageIcon::kError);
}

void CMainWindow::ShowTreeMenu(const QPoint& position) {
  QMenu menu(this);
  // The status bar shows what each item does while the pointer rests on it.
  const auto add = [&](const char* text, const char* prompt, auto slot) {
    // `slot` is any callable; it is connected with `this` as context.
    QAction* item = menu.addAction(QString::fromUtf8(text), this, slot);
    item->setStatusTip(QString::fromUtf8(prompt));
    return item;
  };
  menu.addAction(action(Command::kRefreshTree));
  menu.addSeparator();
  add("Go Up", "Go to parent folder", [this] { TreeGo(0); });
  add("Go Back", "Go to previous folder", [this] {
    TreeGo(-1);
  })->setEnabled(treeHistoryPlace_ > 0);
  add("Go Forward", "Go to next folder", [this] {
    TreeGo(1);
  })->setEnabled(treeHistoryPlace_ + 1 < treeHistory_.size());
  menu.addSeparator();
  add("Expand Folder", "Expand the selected folder and show all of its subfolders",
      [this] { tree_->expandRecursively(tree_->currentIndex(), 1); });
  add("Open", "Open the selected folder", [this] {
    const QString folder = CurrentTreeFolder();
    if (!QDesktopServices::openUrl(QUrl::fromLocalFile(folder))) {
      prompts_.ShowMessage(
          "No file manager answered, so the folder cannot be opened: " + folder.toStdString(),
          MessageIcon::kWarning);
    }
  });
  menu.addSeparator();
  add("Create Folder", "Create a new folder", [this] { TreeCreateFolder(); });
  add("Rename", "Rename the selected folder", [this] { TreeRenameFolder(); });
  add("Delete", "Permanently delete the selected folder", [this] { TreeDeleteFolder(); });
  menu.addSeparator();
  add("Properties", "Show the properties dialog of the selected folder", [this] {
    const QString folder = CurrentTreeFolder();
    // The folder is both the item shown and the fallback, so the fallback opens the folder itself.
    gui::ShowInFileManager(
        this, QStringLiteral("ShowItemProperties"), folder, folder,
        [this, shown = folder.toStdString()] {
          prompts_.ShowMessage("No file manager answered, so the folder cannot be shown: " + shown,
                               MessageIcon::kWarning);
        });
  });
  menu.addAction(action(Command::kShowHideFolderTree));
  menu.exec(tree_->viewport()->mapToGlobal(position));
}

}  // namespace sundrel::gui
