// sundrel-cli: the command-line front end of Sundrel's jobs.
#include <sys/ioctl.h>
#include <unistd.h>

#include <iostream>
#include <string>
#include <vector>

#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/test_seam.h"
#include "sundrel_version.h"

namespace {

// Width of the terminal on stderr. It falls back to 80 when the ioctl fails or reports fewer than
// 20 columns.
std::size_t TerminalColumns() {
  winsize size{};
  if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col >= 20)
    return size.ws_col;
  return 80;
}

}  // namespace

// Parses the arguments and returns early for a usage error, --help or --version. Otherwise it runs
// the command with stdout and stderr, measuring columns only when stderr is a terminal.
int main(int argc, char** argv) {
  using namespace sundrel::cli;
  // Before any thread starts, so that every thread inherits the handling.
  InstallInterruptHandlers();
  InstallTestSeam();

  // Skips argv[0] when it exists; argc 0 gives an empty argument list.
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParseResult parsed = ParseArguments(args);
  if (!parsed.ok()) {
    const char* command = CommandName(parsed.options.command);
    std::cerr << "sundrel-cli: " << parsed.error << "\nTry 'sundrel-cli " << command
              << (*command != '\0' ? " " : "") << "--help' for more information.\n";
    return kExitUsage;
  }
  const CliOptions& options = parsed.options;
  if (options.help) {
    std::cout << CommandHelp(options.command);
    return kExitOk;
  }
  if (options.version) {
    std::cout << "sundrel-cli " << kSundrelVersion << "\n";
    return kExitOk;
  }

  CommandContext context{options, std::cout, std::cerr};
  context.errIsTerminal = isatty(STDERR_FILENO) != 0;
  if (context.errIsTerminal)
    context.columns = TerminalColumns();
  return RunCommand(context);
}
