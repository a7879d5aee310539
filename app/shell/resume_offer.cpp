/*
 * Offers the first job FindInterruptedJobs returns and turns the answer into later, discard or
 * resume. Resuming builds a plan and hands it to `launch`; when the plan is refused, the user is
 * asked whether to discard the job, and nothing is launched.
 */
#include "app/shell/resume_offer.h"

#include <cstdio>

#include "app/shell/job_journal.h"
#include "app/shell/job_resume.h"

namespace sundrel {

namespace {

std::string Format(const char* format, const std::string& value) {
  // The first snprintf, with a null buffer, only measures the text. The string is then sized to
  // that length, and the second call writes into it, its terminator landing in the string's own
  // spare byte. A negative result gives an empty string.
  const int size = std::snprintf(nullptr, 0, format, value.c_str());
  std::string text(static_cast<std::size_t>(size > 0 ? size : 0), '\0');
  std::snprintf(text.data(), text.size() + 1, format, value.c_str());
  return text;
}

}  // namespace

bool OfferToResume(const std::filesystem::path& journalFolder, IResumeQuestionPort& question,
                   IPromptsPort& prompts, const std::function<void(CJobPlan)>& launch) {
  const std::vector<InterruptedJob> jobs = FindInterruptedJobs(journalFolder);
  if (jobs.empty())
    return false;
  const InterruptedJob& job = jobs.front();
  switch (question.AskResume(Format(kResumeQuestionFormat, job.ProgressText()))) {
    case ResumeAnswer::kLater:
      return false;
    case ResumeAnswer::kDiscard:
      DiscardInterruptedJob(job);
      return false;
    case ResumeAnswer::kResume:
      break;
  }
  ResumedPlan resumed = BuildResumedPlan(job, prompts);
  if (!resumed.refusal.empty()) {
    if (prompts.AskYesNo(Format(kResumeRefusedFormat, resumed.refusal), "Sundrel",
                         MessageIcon::kWarning))
      DiscardInterruptedJob(job);
    return false;
  }
  launch(std::move(resumed.plan));
  return true;
}

}  // namespace sundrel
