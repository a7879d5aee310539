// What a job was built from: the command, its rows, the settings and patterns of the moment
// and every answer the user gave while it was planned. Built again from its recipe, a job
// plans the very same tasks and output names, which is how an interrupted job resumes.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/jobs/grouping.h"
#include "app/jobs/list_entry.h"
#include "app/jobs/overlap_sections.h"
#include "app/jobs/prompts.h"
#include "app/jobs/settings.h"

namespace sundrel {

// One answer given to the prompts port while a job was planned.
struct RecordedAnswer {
  enum class Kind { kYesNo, kSaveFile };
  Kind kind = Kind::kYesNo;
  bool yes = false;                 // kYesNo
  std::optional<std::string> file;  // kSaveFile: the file chosen, none when cancelled

  bool operator==(const RecordedAnswer&) const = default;
};

struct CJobRecipe {
  enum class Command { kCut, kJoin, kJoinGroups };
  Command command = Command::kCut;
  std::vector<CListEntry> rows;
  // kCut: the section editor's sections (fromSectionEditor) or the whole-track span.
  std::vector<SectionSpan> sections;
  bool fromSectionEditor = false;
  bool lossless = true;           // kJoin, kJoinGroups
  std::vector<ListGroup> groups;  // kJoinGroups: the groups as listed, rows index `rows`
  CSettings settings;
  std::vector<std::string> patterns;
  std::vector<RecordedAnswer> answers;
};

// Passes everything on to `inner` and notes each answer it gives.
class CRecordingPrompts : public IPromptsPort {
 public:
  explicit CRecordingPrompts(IPromptsPort& inner) : inner_(inner) {}
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    inner_.ShowMessage(text, caption, icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;
  const std::vector<RecordedAnswer>& answers() const { return answers_; }

 private:
  IPromptsPort& inner_;
  std::vector<RecordedAnswer> answers_;
};

// Gives the recorded answers again, in their order, and shows messages through `inner`. A
// question of another kind than the next recorded answer, or one more than were recorded,
// means the job is no longer planned as it was: diverged() is then set and the question is
// answered No (or cancelled).
class CReplayedPrompts : public IPromptsPort {
 public:
  CReplayedPrompts(IPromptsPort& inner, std::vector<RecordedAnswer> answers)
      : inner_(inner), answers_(std::move(answers)) {}
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    inner_.ShowMessage(text, caption, icon);
  }
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;
  bool diverged() const { return diverged_ || next_ != answers_.size(); }

 private:
  const RecordedAnswer* Next(RecordedAnswer::Kind kind);

  IPromptsPort& inner_;
  std::vector<RecordedAnswer> answers_;
  std::size_t next_ = 0;
  bool diverged_ = false;
};

}  // namespace sundrel
