// The commands of sundrel-cli. Each returns the program's exit status.
#pragma once

#include <cstddef>
#include <ostream>

#include "cli/cli_options.h"

namespace sundrel::cli {

struct CommandContext {
  const CliOptions& options;
  std::ostream& out;
  std::ostream& err;
  bool errIsTerminal = false;  // draw the live progress display on err
  std::size_t columns = 80;    // the terminal's width
};

int RunInfo(const CommandContext& context);
int RunCut(const CommandContext& context);
int RunCutSection(const CommandContext& context);
int RunJoin(const CommandContext& context);
int RunJoinGroups(const CommandContext& context);
int RunSettings(const CommandContext& context);
int RunResume(const CommandContext& context);

// The command of context.options.command.
int RunCommand(const CommandContext& context);

}  // namespace sundrel::cli
