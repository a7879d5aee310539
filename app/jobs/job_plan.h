// A job as a builder plans it: the tasks in row order with their records filled, the job's
// kind and totals, the settings snapshot the tasks will read, and what must exist before
// they run. Nothing of it has touched the disc yet; a dry run can show it, the job runner
// carries it out.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/jobs/job_recipe.h"
#include "app/jobs/settings.h"
#include "engine/tasks/output_claims.h"
#include "engine/tasks/conversion_task.h"

namespace sundrel {

struct CJobPlan {
  JobMode jobMode = JobMode::kNone;  // joins by groups are join jobs
  bool byGroups = false;             // made by Join By Groups
  // The tasks, row i holding tasks[i] with taskIndex i.
  std::vector<std::unique_ptr<CConversionTask>> tasks;
  std::uint64_t jobTotalSamples = 0;  // the tasks' totalSamples added up (scans count twice)
  std::string playlistPath;           // cut jobs: the playlist to append to; "" = none
  // Output folders to create before the first task starts (failures show when a task
  // writes).
  std::vector<std::string> outputFolders;
  // The settings as they were when the job was built; the tasks never see later changes.
  std::shared_ptr<const CSettings> settings;
  // Listed rows the job leaves out because they cannot be read (CListEntry::unreadableReason)
  // and that no task logs (a join task logs its own, leftOutSources): the front end names
  // them, the window in one message (UnreadableSkippedText), the command line among the
  // inputs it skipped. A plan may hold these and no task.
  std::vector<LeftOutSource> leftOut;

  // What the job was built from, so that an interrupted run can be resumed (job_journal.h);
  // null for a plan made by hand.
  std::shared_ptr<const CJobRecipe> recipe;
  // A resumed job: the outputs its interrupted run finished, kept where still intact, and
  // the journal it goes on writing (empty: a new one).
  std::vector<PublishedOutput> keptOutputs;
  std::string resumedJournal;

  bool empty() const { return tasks.empty(); }
};

}  // namespace sundrel
