// info: the loaded entries as the file list shows them.
#include "app/jobs/file_list.h"
#include "cli/command_session.h"
#include "cli/entry_output.h"
#include "cli/exit_status.h"
#include "cli/info_levels.h"

namespace sundrel::cli {

int RunInfo(const CommandContext& context) {
  CCommandSession session(context);
  // Prepare's status (usage error, failure or interrupt) ends the command before anything is
  // printed on out.
  if (std::optional<int> status = session.Prepare())
    return *status;
  const std::vector<CListEntry> entries = session.list().Entries();
  if (context.options.levels)
    return PrintLevels(context, entries, session.settings());
  if (context.options.json) {
    context.out << "[";
    for (std::size_t i = 0; i < entries.size(); ++i)
      context.out << (i == 0 ? "\n" : ",\n") << EntryJson(entries[i]);
    context.out << "\n]\n";
  } else {
    context.out << EntryTable(entries);
  }
  context.out << std::flush;
  if (!context.options.quiet)
    context.err << session.list().StatusText() << '\n' << std::flush;
  return kExitOk;
}

}  // namespace sundrel::cli
