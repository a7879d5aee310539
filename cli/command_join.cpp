// join and join-groups: the Join and Join By Groups commands.
#include <filesystem>

#include "app/jobs/file_list_grouping.h"
#include "app/jobs/grouping_menu.h"
#include "cli/command_session.h"
#include "cli/exit_status.h"
#include "engine/tasks/encoder_process.h"

namespace sundrel::cli {

namespace {

constexpr const char* kLameMissing = "lame not found; install the lame package";

// A lossy join needs the encoder; without it no task starts and no output file is made.
bool EncoderMissing(const CJobPlan& plan) {
  for (const auto& task : plan.tasks) {
    if (!task->directMode)
      return FindProgram("lame").empty();
  }
  return false;
}

constexpr const char* kLossyJoinHint =
    "files that differ in format cannot be joined frame by frame; --join-mode lossy joins "
    "them by decoding and re-encoding";

// Lossless or lossy by "JoiMode"; nothing (and a line saying why) for any other value.
std::optional<bool> JoinKind(CCommandSession& session) {
  const std::optional<bool> lossless = JoinIsLossless(session.settings());
  if (!lossless) {
    session.Failure("nothing to do: \"JoiMode\" " + std::to_string(session.settings().joinMode) +
                    " is no joining mode");
  }
  return lossless;
}

}  // namespace

int RunJoin(const CommandContext& context) {
  CCommandSession session(context);
  session.ReportSkippedInputs();
  if (std::optional<int> status = session.Prepare())
    return *status;
  const std::optional<bool> lossless = JoinKind(session);
  if (!lossless)
    return kExitFailure;

  std::string outputFolder;
  if (context.options.output) {
    const std::string& given = *context.options.output;
    std::error_code error;
    const std::filesystem::path output = std::filesystem::absolute(given, error);
    if (given.back() == '/' || std::filesystem::is_directory(output, error)) {
      // A folder: the joined file gets its default name ("JoiDefName") inside it.
      std::string folder = output.lexically_normal().string();
      if (folder.back() != '/')
        folder += '/';
      session.settings().joinOutputFolder = folder;
      session.settings().joinUseDefaultName = 1;
    } else {
      // The output file answers the save question the window would ask.
      session.settings().joinUseDefaultName = 0;
      session.prompts().SetAnswers({false, output.string()});
      outputFolder = output.parent_path().string();
    }
  }
  const int shownBefore = session.prompts().shownCount();
  CJobPlan plan = JoinFiles(session.BuildContext(), JobRows::All(session.list()), *lossless);
  if (plan.empty() && *lossless && session.prompts().shownCount() > shownBefore &&
      session.list().size() >= 2)
    session.prompts().Note(kLossyJoinHint);
  if (!plan.empty() && !outputFolder.empty())
    plan.outputFolders.push_back(outputFolder + "/");
  if (!context.options.dryRun && EncoderMissing(plan))
    return session.Failure(kLameMissing);
  return session.Execute(std::move(plan), shownBefore);
}

int RunJoinGroups(const CommandContext& context) {
  CCommandSession session(context);
  if (std::optional<int> status = session.Prepare())
    return *status;
  const std::optional<bool> lossless = JoinKind(session);
  if (!lossless)
    return kExitFailure;

  CFileListGrouping groupingList(session.list());
  CGrouping grouping(groupingList, session.settings());
  RunGroupingCommand(*context.options.groupCommandId, grouping);
  const int shownBefore = session.prompts().shownCount();
  CJobPlan plan = JoinGroups(session.BuildContext(), grouping, *lossless);
  if (plan.empty() && *lossless && session.prompts().shownCount() > shownBefore)
    session.prompts().Note(kLossyJoinHint);
  if (!context.options.dryRun && EncoderMissing(plan))
    return session.Failure(kLameMissing);
  return session.Execute(std::move(plan), shownBefore);
}

}  // namespace sundrel::cli
