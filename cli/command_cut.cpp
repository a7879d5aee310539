// cut: the Cut command over every loaded entry.
#include <filesystem>

#include "cli/command_session.h"

namespace sundrel::cli {

int RunCut(const CommandContext& context) {
  CCommandSession session(context);
  if (std::optional<int> status = session.Prepare())
    return *status;
  PromptAnswers answers;
  if (context.options.playlist) {
    std::error_code error;
    answers.saveFile = std::filesystem::absolute(*context.options.playlist, error).string();
  }
  session.prompts().SetAnswers(answers);
  const int shownBefore = session.prompts().shownCount();
  CJobPlan plan = CutFiles(session.BuildContext(), JobRows::All(session.list()));
  return session.Execute(std::move(plan), shownBefore);
}

}  // namespace sundrel::cli
