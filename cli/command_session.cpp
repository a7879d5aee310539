/*
 * Runs the setup and execution steps that the file-loading commands share. The constructor ties
 * the prompts to err and builds the settings from the command line with those prompts. Prepare
 * applies settings and pattern, saves if asked, then loads and sorts the list, so it must come
 * before list(), BuildContext() or Execute give anything useful. A command then builds a plan from
 * BuildContext() and hands it to Execute, which names skipped inputs when ReportSkippedInputs was
 * called and turns the outcome into an exit status.
 */
#include "cli/command_session.h"

#include <algorithm>
#include <filesystem>
#include <set>

#include "app/jobs/file_loader.h"
#include "app/jobs/settings_paths.h"
#include "app/jobs/settings_store.h"
#include "cli/exit_status.h"
#include "cli/interrupt.h"
#include "cli/list_loading.h"
#include "cli/pattern_help.h"
#include "cli/skipped_inputs.h"

namespace sundrel::cli {

CCommandSession::CCommandSession(const CommandContext& context)
    : context_(context), prompts_(context.err), settings_(context.options, prompts_) {}

int CCommandSession::UsageError(const std::string& message) {
  context_.err << "sundrel-cli: " << message << "\nTry 'sundrel-cli "
               << CommandName(context_.options.command) << " --help' for more information.\n"
               << std::flush;
  return kExitUsage;
}

int CCommandSession::Failure(const std::string& message) {
  prompts_.Note(message);
  return kExitFailure;
}

std::optional<int> CCommandSession::Prepare() {
  const CliOptions& options = context_.options;
  if (std::optional<std::string> error = settings_.Apply(options.settings))
    return UsageError(*error);
  if (options.pattern) {
    for (const std::string& token : UnknownPlaceholders(*options.pattern))
      prompts_.Note("warning: " + token +
                    " in --pattern is no placeholder and stays as text (see cut --help-patterns)");
  }
  // The unknown-placeholder warnings come first, so they are shown even when the pattern cannot
  // then be added.
  if (options.pattern && !settings_.SelectPattern(*options.pattern))
    return Failure("the pattern list is full; --pattern cannot add another");
  // A dry run writes nothing at all.
  if (options.save && !options.dryRun && !settings_.Save())
    return kExitFailure;

  // The rows keep the order of the PATHs (a folder's files come by name, in natural order:
  // "2.mp3" before "10.mp3") unless --sort asks otherwise: "join b.mp3 a.mp3" joins b first.
  list_.SetSortKeys(CSortKeys(options.sortKeys));
  // The last argument is false once this session reports skipped inputs itself in Execute, and
  // true otherwise.
  const LoadResult loaded =
      LoadPaths(list_, options.paths, options.recursive, LoadOptionsFromSettings(settings()),
                prompts_, !reportSkipped_);
  // An interrupt during loading ends with 128 + the signal, ahead of the missing-path and
  // empty-list checks.
  if (loaded.status == LoadStatus::kInterrupted)
    return InterruptExitStatus();
  if (loaded.status == LoadStatus::kMissingPath)
    return Failure("no such file or folder: " + loaded.missingPath);
  // Reaching this point with an empty list means every path loaded without error but held no
  // usable audio.
  if (list_.empty())
    return Failure("nothing to do: no audio file was loaded");
  return std::nullopt;
}

// The reporter follows the command line (quiet, json) and err's terminal state and width; the
// dry-run flag travels with the streams.
JobIo CCommandSession::Io() {
  ReporterOptions reporter;
  reporter.terminal = context_.errIsTerminal;
  reporter.quiet = context_.options.quiet;
  reporter.json = context_.options.json;
  reporter.columns = context_.columns;
  return JobIo{context_.out, context_.err, prompts_, reporter, context_.options.dryRun};
}

int CCommandSession::Execute(CJobPlan plan, int shownBefore) {
  std::vector<SkippedInput> skipped;
  if (reportSkipped_)
    skipped = FindSkippedInputs(context_.options.paths, list_, plan);
  for (const SkippedInput& input : skipped)
    prompts_.Note("skipped " + input.path + ": " + input.reason);
  const bool leftOut = !skipped.empty() || !plan.leftOut.empty();
  // Example: two rows, both named as skipped, and an empty plan end here with status 3 instead of
  // running an empty plan.
  if (plan.empty() && leftOut && AllRowsLeftOut(skipped, plan)) {
    // Every input was left out for a reason of its own, each named above: the job did what
    // it could, which was nothing.
    prompts_.Note("nothing to do: every input was left out");
    return kExitSkipped;
  }
  const int status = ExecutePlan(std::move(plan), Io(), shownBefore);
  // A run that ended well but left something out gives 3; a failing status passes through
  // unchanged.
  return status == kExitOk && leftOut ? kExitSkipped : status;
}

bool CCommandSession::AllRowsLeftOut(const std::vector<SkippedInput>& skipped,
                                     const CJobPlan& plan) const {
  std::set<std::string> named;
  for (const SkippedInput& input : skipped)
    named.insert(input.path);
  for (const LeftOutSource& source : plan.leftOut)
    named.insert(source.path);
  const std::vector<CListEntry> rows = list_.Entries();
  // Rows are matched by full path. An empty list gives false, so Execute then runs the plan.
  return !rows.empty() && std::all_of(rows.begin(), rows.end(), [&](const CListEntry& row) {
    return named.count(row.FullPath()) != 0;
  });
}

}  // namespace sundrel::cli
