/*
 * Records and replays the answers given to the prompts port, so a job rebuilt from its recipe
 * receives the same answers in the same order. Messages pass straight through either way; only
 * yes/no and save-file questions are recorded or replayed.
 */
#include "app/jobs/job_recipe.h"

namespace sundrel {

bool CRecordingPrompts::AskYesNo(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
  const bool yes = inner_.AskYesNo(text, caption, icon);
  answers_.push_back({RecordedAnswer::Kind::kYesNo, yes, std::nullopt});
  return yes;
}

std::optional<std::string> CRecordingPrompts::AskSaveFile(const SaveFileRequest& request) {
  std::optional<std::string> file = inner_.AskSaveFile(request);
  answers_.push_back({RecordedAnswer::Kind::kSaveFile, false, file});
  return file;
}

const RecordedAnswer* CReplayedPrompts::Next(RecordedAnswer::Kind kind) {
  // On a mismatch next_ stays where it is, and the divergence flag is never cleared.
  if (next_ >= answers_.size() || answers_[next_].kind != kind) {
    diverged_ = true;
    return nullptr;
  }
  return &answers_[next_++];
}

bool CReplayedPrompts::AskYesNo(const std::string&, const std::string&, MessageIcon) {
  const RecordedAnswer* answer = Next(RecordedAnswer::Kind::kYesNo);
  return answer && answer->yes;
}

std::optional<std::string> CReplayedPrompts::AskSaveFile(const SaveFileRequest&) {
  const RecordedAnswer* answer = Next(RecordedAnswer::Kind::kSaveFile);
  return answer ? answer->file : std::nullopt;
}

}  // namespace sundrel
