// cut: the Cut command over every loaded entry.
#include <cstdint>
#include <filesystem>
#include <vector>

#include "cli/command_session.h"
#include "cli/exit_status.h"
#include "cli/pattern_help.h"

namespace sundrel::cli {

int RunCut(const CommandContext& context) {
  if (context.options.helpPatterns) {
    context.out << PatternPlaceholdersHelp() << std::flush;
    return kExitOk;
  }
  CCommandSession session(context);
  session.ReportSkippedInputs();
  if (std::optional<int> status = session.Prepare())
    return *status;
  PromptAnswers answers;
  std::error_code error;
  if (context.options.playlist) {
    answers.saveFile = std::filesystem::absolute(*context.options.playlist, error).string();
  } else if (session.settings().cutBesideSource == 1) {
    // The pieces go beside their sources, wherever those are: the playlist that names them
    // goes where the command runs, as a join does, not into a folder nobody chose.
    std::string here = std::filesystem::current_path(error).string();
    if (!here.empty() && here.back() != '/')
      here += '/';
    session.prompts().SetSaveFolder(here);
  }
  session.prompts().SetAnswers(answers);
  const int shownBefore = session.prompts().shownCount();
  // One section from the start to past any end: each file or track whole, in one piece.
  const std::vector<SectionSpan> wholeTrack = {{0, UINT64_MAX}};
  CJobPlan plan =
      context.options.trackMode
          ? CutFiles(session.BuildContext(), JobRows::All(session.list()), wholeTrack, true)
          : CutFiles(session.BuildContext(), JobRows::All(session.list()));
  return session.Execute(std::move(plan), shownBefore);
}

}  // namespace sundrel::cli
