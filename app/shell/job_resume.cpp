/*
 * Rebuilds an interrupted job's plan from its journal's recipe. It refuses at the first readable
 * source whose stamp no longer matches, reruns the builder for the recipe's command with prompts
 * answered from the recorded answers, and refuses again when that replay diverged or built
 * nothing. A plan that comes out carries the recipe, the recorded outputs and the journal folder.
 */
#include "app/shell/job_resume.h"

#include <algorithm>
#include <memory>

#include "app/jobs/file_list.h"
#include "app/jobs/job_builders.h"
#include "engine/tasks/source_check.h"

namespace sundrel {

ResumedPlan BuildResumedPlan(const InterruptedJob& job, IPromptsPort& prompts) {
  ResumedPlan result;
  const CJobRecipe& recipe = job.recipe;
  // A source that is not the file it was cannot give the outputs the job began with.
  for (const CListEntry& row : recipe.rows) {
    if (row.unreadable)
      continue;
    const std::string change = SourceChange(row.FullPath(), row.stamp);
    if (!change.empty()) {
      result.refusal = row.FullPath() + " " + change;
      return result;
    }
  }

  CFileList list;
  list.Append(recipe.rows);
  CReplayedPrompts replayed(prompts, recipe.answers);
  const JobBuildContext context{list, recipe.settings, recipe.patterns, replayed};
  switch (recipe.command) {
    case CJobRecipe::Command::kCut:
      result.plan =
          CutFiles(context, JobRows::All(list), recipe.sections, recipe.fromSectionEditor);
      break;
    case CJobRecipe::Command::kJoin:
      result.plan = JoinFiles(context, JobRows::All(list), recipe.lossless);
      break;
    case CJobRecipe::Command::kJoinGroups:
      result.plan = JoinGroupList(context, recipe.rows, recipe.groups, recipe.lossless);
      break;
  }
  if (replayed.diverged() || result.plan.empty()) {
    // Cleared so a caller gets either a plan or a refusal, never both.
    result.plan = {};
    result.refusal = "the job no longer comes out as it was planned";
    return result;
  }
  CJobPlan& plan = result.plan;
  plan.recipe = std::make_shared<CJobRecipe>(recipe);
  plan.keptOutputs = job.outputs;
  plan.resumedJournal = job.journal.string();
  // Folders only the journal names are added without duplicates, so on opening the runner removes
  // leftover temporaries from them too.
  for (const std::string& folder : job.outputFolders) {
    if (std::find(plan.outputFolders.begin(), plan.outputFolders.end(), folder) ==
        plan.outputFolders.end())
      plan.outputFolders.push_back(folder);
  }
  return result;
}

}  // namespace sundrel
