// The main window's commands: menu texts, shortcut keys and prompts (also the toolbar's
// tooltips). Grouping commands are the grouping menu's own (app/jobs/grouping_menu.h).
#pragma once

#include <array>

namespace sundrel::gui {

enum class Command {
  kAddFiles,
  kAddFolder,
  kAddFolderWithSubfolders,
  kAddCueFiles,
  kExit,
  kOpen,
  kOpenContainingFolder,
  kRenameFile,
  kCopy,
  kPaste,
  kSelectAll,
  kSelectNone,
  kReverseSelect,
  kSelectNext,
  kMoveUp,
  kMoveDown,
  kMoveToTop,
  kMoveToBottom,
  kRemoveSelected,
  kRemoveDead,
  kRemoveDuplicates,
  kRemoveAll,
  kDeleteFiles,
  kProperties,
  kShowHideFolderTree,
  kShowHideControlPanel,
  kAlwaysOptimizeColumnWidth,
  kOptimizeColumnWidth,
  kCut,
  kCutSelected,
  kCutSection,
  kJoin,
  kJoinSelected,
  kJoinByGroups,
  kHelpContent,
  kHomepage,
  kEmailSupport,
  kOnlineSupport,
  kAbout,
  kRefreshTree,
};
inline constexpr int kCommandCount = static_cast<int>(Command::kRefreshTree) + 1;

struct CommandInfo {
  Command command;
  const char* text;      // menu text, without the shortcut
  const char* shortcut;  // QKeySequence text, "" for none
  const char* prompt;    // status tip and tooltip
  const char* icon;      // freedesktop icon name, "" for none
};

const std::array<CommandInfo, kCommandCount>& Commands();
const CommandInfo& InfoOf(Command command);

}  // namespace sundrel::gui
