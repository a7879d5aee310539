// The question a program start asks when a job was cut short: resume it now, keep it for
// later, or forget it. The window answers through a port; this decides what follows.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "app/jobs/job_plan.h"
#include "app/jobs/prompts.h"

namespace sundrel {

inline constexpr const char* kResumeQuestionFormat =
    "The last job was interrupted (%s). Resume it?";
inline constexpr const char* kResumeRefusedFormat =
    "The last job was interrupted, but it cannot be resumed: %s.\nForget it?";

enum class ResumeAnswer { kResume, kLater, kDiscard };

class IResumeQuestionPort {
 public:
  virtual ~IResumeQuestionPort() = default;
  // Asks `text` with three answers: resume it ("Yes"), keep it for later ("No"), forget it
  // ("Discard").
  virtual ResumeAnswer AskResume(const std::string& text) = 0;
};

// Looks for the newest interrupted job in `journalFolder`; when there is one, asks and acts:
// a resumed job's plan goes to `launch`; "Discard" forgets it; "No" keeps it. A job that can
// no longer be resumed is named with the reason and forgotten when the user agrees. Returns
// whether a job was launched.
bool OfferToResume(const std::filesystem::path& journalFolder, IResumeQuestionPort& question,
                   IPromptsPort& prompts, const std::function<void(CJobPlan)>& launch);

}  // namespace sundrel
