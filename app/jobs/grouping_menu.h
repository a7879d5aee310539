// The grouping commands of the "View" menu and of the list's "Grouping" context submenu:
// their texts (three of them showing the current limits), check marks and actions.
// User-interface thread.
#pragma once

#include <array>
#include <cstddef>
#include <string>

#include "app/jobs/group_labels.h"
#include "app/jobs/grouping.h"
#include "app/jobs/settings.h"

namespace sundrel {

// The grouping commands, in menu order.
enum class GroupingCommandId {
  kDisableGrouping,
  kGroupByPath,
  kGroupByType,
  kGroupByArtist,
  kGroupByAlbumArtist,
  kGroupByAlbum,
  kGroupByArtistAlbum,
  kGroupByAlbumArtistAlbum,
  kGroupByGenre,
  kGroupByYear,
  kGroupByCount,
  kGroupByLength,
  kGroupBySize,
};
inline constexpr std::size_t kGroupingCommandCount =
    static_cast<std::size_t>(GroupingCommandId::kGroupBySize) + 1;

struct GroupingCommand {
  GroupingCommandId id;
  const char* mainText;     // "View" menu text (the three limit commands: see GroupingMenuText)
  const char* contextText;  // "Grouping" submenu text
  bool inRowMenu;           // shown in the submenu of a row's context menu ("By Genre" is not;
                            // the empty-space context menu shows every command)
  int column;               // the column grouped by, kNotGrouped to disable; -1 when computed
  GroupingKind kind;        // the computed kind; kNone for the column commands
};

// The commands in menu order.
const std::array<GroupingCommand, kGroupingCommandCount>& GroupingCommands();

// The command `id`, or nullptr.
const GroupingCommand* FindGroupingCommand(GroupingCommandId id);

// The text of command `id` in the main menu or the context menu: "Group By Count:  %d",
// "Group By Length (HH:MM::SS):  %02d:%02d:%02d" and "Group By Size (MB):  %.3f" (context
// menu: "By Count:  %d", ...) with "GrpCount", "GrpLength" and "GrpSize"; the fixed text for
// the other commands; "" for an unknown id.
std::string GroupingMenuText(GroupingCommandId id, bool contextMenu, const CSettings& settings);

// Whether command `id` shows a check mark.
bool GroupingCommandChecked(GroupingCommandId id, const CGrouping& grouping,
                            const CSettings& settings);

// Runs command `id`; false for an id that is no grouping command.
bool RunGroupingCommand(GroupingCommandId id, CGrouping& grouping);

}  // namespace sundrel
