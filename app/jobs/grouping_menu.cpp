#include "app/jobs/grouping_menu.h"

#include <cstdio>

namespace sundrel {

const std::array<GroupingCommand, 13>& GroupingCommands() {
  static const std::array<GroupingCommand, 13> commands = {{
      {kCmdDisableGrouping, "Disable Grouping", "Disable", true, kNotGrouped, GroupingKind::kNone},
      {kCmdGroupByPath, "Group By Path", "By Path", true, 1, GroupingKind::kNone},
      {kCmdGroupByType, "Group By Type", "By Type", true, 2, GroupingKind::kNone},
      {kCmdGroupByArtist, "Group By Artist", "By Artist", true, 4, GroupingKind::kNone},
      {kCmdGroupByAlbumArtist, "Group By Album Artist", "By Album Artist", true, 5,
       GroupingKind::kNone},
      {kCmdGroupByAlbum, "Group By Album", "By Album", true, 6, GroupingKind::kNone},
      {kCmdGroupByArtistAlbum, "Group By Artist  +  Album", "By Artist  +  Album", true, -1,
       GroupingKind::kArtistAlbum},
      {kCmdGroupByAlbumArtistAlbum, "Group By Album Artist  +  Album", "By Album Artist  +  Album",
       true, -1, GroupingKind::kAlbumArtistAlbum},
      {kCmdGroupByGenre, "Group By Genre", "By Genre", false, 9, GroupingKind::kNone},
      {kCmdGroupByYear, "Group By Year", "By Year", true, 10, GroupingKind::kNone},
      {kCmdGroupByCount, "Group By Count", "By Count", true, -1, GroupingKind::kCount},
      {kCmdGroupByLength, "Group By Length", "By Length", true, -1, GroupingKind::kLength},
      {kCmdGroupBySize, "Group By Size", "By Size", true, -1, GroupingKind::kSize},
  }};
  return commands;
}

const GroupingCommand* FindGroupingCommand(int id) {
  for (const GroupingCommand& command : GroupingCommands()) {
    if (command.id == id)
      return &command;
  }
  return nullptr;
}

std::string GroupingMenuText(int id, bool contextMenu, const CSettings& settings) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return "";
  const char* prefix = contextMenu ? "" : "Group ";
  char text[128];
  switch (id) {
    case kCmdGroupByCount:
      std::snprintf(text, sizeof text, "%sBy Count:  %d", prefix, int{settings.groupFileCount});
      return text;
    case kCmdGroupByLength: {
      const unsigned seconds = settings.groupLengthSeconds;
      std::snprintf(text, sizeof text, "%sBy Length (HH:MM::SS):  %02u:%02u:%02u", prefix,
                    seconds / 3600, seconds / 60 % 60, seconds % 60);
      return text;
    }
    case kCmdGroupBySize:
      std::snprintf(text, sizeof text, "%sBy Size (MB):  %.3f", prefix, settings.groupSizeMb);
      return text;
    default:
      return contextMenu ? command->contextText : command->mainText;
  }
}

bool GroupingCommandChecked(int id, const CGrouping& grouping, const CSettings& settings) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return false;
  if (id == kCmdDisableGrouping)
    return !grouping.groupView() || grouping.groupColumn() == kNotGrouped;
  if (!grouping.groupView())
    return false;
  if (command->kind != GroupingKind::kNone)
    return grouping.groupColumn() == kGroupLabelColumn &&
           GroupingKindOf(settings.groupingMode) == command->kind;
  return grouping.groupColumn() == command->column;
}

bool RunGroupingCommand(int id, CGrouping& grouping) {
  const GroupingCommand* command = FindGroupingCommand(id);
  if (!command)
    return false;
  if (command->kind != GroupingKind::kNone)
    grouping.GroupByKind(command->kind);
  else
    grouping.GroupByColumn(command->column);
  return true;
}

}  // namespace sundrel
