// The grouping commands of the "View" menu and of the list's "Grouping" context submenu:
// their numbers, texts (three of them showing the current limits), check marks and actions.
// User-interface thread.
#pragma once

#include <array>
#include <string>

#include "app/jobs/group_labels.h"
#include "app/jobs/grouping.h"
#include "app/jobs/settings.h"

namespace sundrel {

inline constexpr int kCmdDisableGrouping = 32922;
inline constexpr int kCmdGroupByPath = 32924;
inline constexpr int kCmdGroupByType = 32931;
inline constexpr int kCmdGroupByArtist = 32932;
inline constexpr int kCmdGroupByAlbumArtist = 32933;
inline constexpr int kCmdGroupByAlbum = 32934;
inline constexpr int kCmdGroupByArtistAlbum = 33008;
inline constexpr int kCmdGroupByAlbumArtistAlbum = 33009;
inline constexpr int kCmdGroupByGenre = 32935;
inline constexpr int kCmdGroupByYear = 32936;
inline constexpr int kCmdGroupByCount = 32937;
inline constexpr int kCmdGroupByLength = 33001;
inline constexpr int kCmdGroupBySize = 33002;

struct GroupingCommand {
  int id;
  const char* mainText;     // "View" menu text (the three limit commands: see GroupingMenuText)
  const char* contextText;  // "Grouping" submenu text
  bool inRowMenu;           // shown in the submenu of a row's context menu ("By Genre" is not;
                            // the empty-space context menu shows every command)
  int column;               // the column grouped by, kNotGrouped to disable; -1 when computed
  GroupingKind kind;        // the computed kind; kNone for the column commands
};

// The 13 commands in menu order.
const std::array<GroupingCommand, 13>& GroupingCommands();

// The command numbered `id`, or nullptr.
const GroupingCommand* FindGroupingCommand(int id);

// The text of command `id` in the main menu or the context menu: "Group By Count:  %d",
// "Group By Length (HH:MM::SS):  %02d:%02d:%02d" and "Group By Size (MB):  %.3f" (context
// menu: "By Count:  %d", ...) with "GrpCount", "GrpLength" and "GrpSize"; the fixed text for
// the other commands; "" for an unknown id.
std::string GroupingMenuText(int id, bool contextMenu, const CSettings& settings);

// Whether command `id` shows a check mark.
bool GroupingCommandChecked(int id, const CGrouping& grouping, const CSettings& settings);

// Runs command `id`; false for an id that is no grouping command.
bool RunGroupingCommand(int id, CGrouping& grouping);

}  // namespace sundrel
