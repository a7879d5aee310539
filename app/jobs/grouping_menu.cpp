/*
 * Answers the grouping menu's three questions (the text to show, whether an item is checked, and
 * what running it does) from one fixed table with a row per command id. A row names either a list
 * column to group by or a computed grouping kind, with column -1. Both the check and the run
 * functions branch on the kind first. The count, length and size texts read their limits from the
 * settings at each call.
 */
#include "app/jobs/grouping_menu.h"

#include <cstdio>

namespace sundrel {

const std::array<GroupingCommand, kGroupingCommandCount>& GroupingCommands() {
  // Rows follow GroupingCommandId order, and Genre is the only one left out of the row menu.
  static const std::array<GroupingCommand, kGroupingCommandCount> commands = {{
      {GroupingCommandId::kDisableGrouping, "Disable Grouping", "Disable", true, kNotGrouped,
       GroupingKind::kNone},
      {GroupingCommandId::kGroupByPath, "Group By Path", "By Path", true, 1, GroupingKind::kNone},
      {GroupingCommandId::kGroupByType, "Group By Type", "By Type", true, 2, GroupingKind::kNone},
      {GroupingCommandId::kGroupByArtist, "Group By Artist", "By Artist", true, 4,
       GroupingKind::kNone},
      {GroupingCommandId::kGroupByAlbumArtist, "Group By Album Artist", "By Album Artist", true, 5,
       GroupingKind::kNone},
      {GroupingCommandId::kGroupByAlbum, "Group By Album", "By Album", true, 6,
       GroupingKind::kNone},
      {GroupingCommandId::kGroupByArtistAlbum, "Group By Artist  +  Album", "By Artist  +  Album",
       true, -1, GroupingKind::kArtistAlbum},
      {GroupingCommandId::kGroupByAlbumArtistAlbum, "Group By Album Artist  +  Album",
       "By Album Artist  +  Album", true, -1, GroupingKind::kAlbumArtistAlbum},
      {GroupingCommandId::kGroupByGenre, "Group By Genre", "By Genre", false, 9,
       GroupingKind::kNone},
      {GroupingCommandId::kGroupByYear, "Group By Year", "By Year", true, 10, GroupingKind::kNone},
      {GroupingCommandId::kGroupByCount, "Group By Count", "By Count", true, -1,
       GroupingKind::kCount},
      {GroupingCommandId::kGroupByLength, "Group By Length", "By Length", true, -1,
       GroupingKind::kLength},
      {GroupingCommandId::kGroupBySize, "Group By Size", "By Size", true, -1, GroupingKind::kSize},
  }};
  return commands;
}

// Returns nullptr only for an id outside the table's thirteen values.
const GroupingCommand* FindGroupingCommand(GroupingCommandId id) {
  for (const GroupingCommand& command : GroupingCommands()) {
    if (command.id == id)
      return &command;
  }
  return nullptr;
}

std::string GroupingMenuText(GroupingCommandId id, bool contextMenu, const CSettings& settings) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return "";
  // Only the main menu adds "Group " before the three limit texts.
  const char* prefix = contextMenu ? "" : "Group ";
  char text[128];
  switch (id) {
    case GroupingCommandId::kGroupByCount:
      std::snprintf(text, sizeof text, "%sBy Count:  %d", prefix, int{settings.groupFileCount});
      return text;
    case GroupingCommandId::kGroupByLength: {
      const unsigned seconds = settings.groupLengthSeconds;
      // Example: 3725 seconds shows as 01:02:05, that is 3725/3600 = 1 hour, 3725/60 % 60 = 2
      // minutes and 3725 % 60 = 5 seconds.
      std::snprintf(text, sizeof text, "%sBy Length (HH:MM::SS):  %02u:%02u:%02u", prefix,
                    seconds / 3600, seconds / 60 % 60, seconds % 60);
      return text;
    }
    case GroupingCommandId::kGroupBySize:
      std::snprintf(text, sizeof text, "%sBy Size (MB):  %.3f", prefix, settings.groupSizeMb);
      return text;
    default:
      return contextMenu ? command->contextText : command->mainText;
  }
}

bool GroupingCommandChecked(GroupingCommandId id, const CGrouping& grouping,
                            const CSettings& settings) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return false;
  // Disable is checked both when the group view is off and when it groups by no column.
  if (id == GroupingCommandId::kDisableGrouping)
    return !grouping.groupView() || grouping.groupColumn() == kNotGrouped;
  if (!grouping.groupView())
    return false;
  // All computed kinds group by the label column, so the settings' grouping mode tells which of
  // them is checked.
  if (command->kind != GroupingKind::kNone)
    return grouping.groupColumn() == kGroupLabelColumn &&
           GroupingKindOf(settings.groupingMode) == command->kind;
  return grouping.groupColumn() == command->column;
}

bool RunGroupingCommand(GroupingCommandId id, CGrouping& grouping) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return false;
  // Disable goes through GroupByColumn with kNotGrouped.
  if (command->kind != GroupingKind::kNone)
    grouping.GroupByKind(command->kind);
  else
    grouping.GroupByColumn(command->column);
  return true;
}

}  // namespace sundrel
