/*
 * Keeps one function-local static table with a row per Command. InfoOf reads it by the
 * enumerator's numeric value, so the rows must stay in enum order. For example,
 * InfoOf(C::kCutSection) reads index 30 and gets whatever row sits there. A row left out is not a
 * compile error: the array's trailing elements are value-initialized to command kAddFiles with
 * null text pointers. Empty strings mean no shortcut, prompt or icon, as the header's field
 * comments state.
 */
#include "gui/window/commands.h"

namespace sundrel::gui {

const std::array<CommandInfo, kCommandCount>& Commands() {
  using C = Command;
  // The table is built on the first call and reused afterwards. Its size comes from kCommandCount,
  // which is the last enumerator plus one.
  static const std::array<CommandInfo, kCommandCount> commands{{
      {C::kAddFiles, "Add Audio File(s)", "F6", "Add audio files to the current file list",
       "document-open"},
      {C::kAddFolder, "Add Folder excluding Subfolders", "F7",
       "Add folder excluding subfolders to current file list", "folder"},
      {C::kAddFolderWithSubfolders, "Add Folder including Subfolders", "F8",
       "Add folder including subfolders to current file list", "folder-open"},
      {C::kAddCueFiles, "Add Cue File(s)", "F9", "Add cue sheet files to the current file list",
       "media-optical"},
      {C::kExit, "Exit", "Ctrl+Q", "Exit Sundrel", "application-exit"},
      {C::kOpen, "Open", "", "Open the selected file", ""},
      {C::kOpenContainingFolder, "Open Containing Folder", "",
       "Open the folder containing the selected file", ""},
      {C::kRenameFile, "Rename File", "F2", "Rename the selected file", ""},
      {C::kCopy, "Copy", "Ctrl+C", "", "edit-copy"},
      {C::kPaste, "Paste", "Ctrl+V", "", "edit-paste"},
      {C::kSelectAll, "Select All", "Ctrl+A", "Select all files in the current file list", ""},
      {C::kSelectNone, "Select None", "", "Select no file", ""},
      {C::kReverseSelect, "Reverse Select", "", "Reverse select files", ""},
      {C::kSelectNext, "Select Next", "", "Select next file", ""},
      {C::kMoveUp, "Move Up", "Ctrl+Up", "Move the selected file up in the current file list", ""},
      {C::kMoveDown, "Move Down", "Ctrl+Down",
       "Move the selected file down in the current file list", ""},
      {C::kMoveToTop, "Move to Top", "Ctrl+Shift+Up",
       "Move the selected file to the  top of  the current file list", ""},
      {C::kMoveToBottom, "Move to Bottom", "Ctrl+Shift+Down",
       "Move the selected file to the  bottom of  the current file list", ""},
      {C::kRemoveSelected, "Remove Selected", "Del",
       "Remove selected files from the current file list", ""},
      {C::kRemoveDead, "Remove Dead", "",
       "Remove files which no longer exist  from the current file list", ""},
      {C::kRemoveDuplicates, "Remove Duplicates", "",
       "Remove duplicate files from the current file list", ""},
      {C::kRemoveAll, "Remove All", "", "Remove all files ", ""},
      {C::kDeleteFiles, "Delete Files", "Shift+Del",
       "Permanently delete the selected files and remove them from the current file list", ""},
      {C::kProperties, "Properties", "", "Show the selected file properties", ""},
      {C::kShowHideFolderTree, "Show/Hide Folder Tree", "F10", "Show/Hide the left folder tree",
       ""},
      {C::kShowHideControlPanel, "Show/Hide Control Panel", "F11", "", ""},
      {C::kAlwaysOptimizeColumnWidth, "Always Optimize Column Width", "", "", ""},
      {C::kOptimizeColumnWidth, "Manually Optimize Column Width", "F12", "", ""},
      {C::kCut, "Cut", "F3", "Cut the files in the list", "edit-cut"},
      {C::kCutSelected, "Cut Selected", "Shift+F3", "Cut the selected files", ""},
      {C::kCutSection, "Cut Section", "Ctrl+F3", "Cut a user-defined section", ""},
      {C::kJoin, "Join", "F4", "Join the files in the list", "insert-link"},
      {C::kJoinSelected, "Join Selected", "Shift+F4", "Join the selected files", ""},
      {C::kJoinByGroups, "Join By Groups", "Ctrl+F4", "", ""},
      {C::kHelpContent, "Help Content", "F1", "Launch the help of Sundrel", "help-contents"},
      {C::kHomepage, "Homepage", "", "Visit the homepage of Sundrel", "go-home"},
      {C::kEmailSupport, "Email Support", "",
       "Mail questions, advice, comments or problem reports to the support of Sundrel", ""},
      {C::kOnlineSupport, "Online Support", "", "Online technical support of Sundrel", ""},
      {C::kAbout, "About", "", "About Sundrel", "help-about"},
      {C::kRefreshTree, "Refresh", "F5", "Refresh file tree and file list", "view-refresh"},
  }};
  // The reference points at the static table, so it stays valid for the rest of the program.
  return commands;
}

const CommandInfo& InfoOf(Command command) {
  // The lookup is by position alone. The row's own command field is not compared with the
  // argument.
  return Commands()[static_cast<std::size_t>(command)];
}

}  // namespace sundrel::gui
