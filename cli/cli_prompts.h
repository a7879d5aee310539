// The prompts port of the command line: messages go to stderr as "Caption: text" lines,
// questions are answered from the command's options or by the safe default - no overwrite,
// no deletion - and nothing is ever read from stdin.
#pragma once

#include <mutex>
#include <optional>
#include <ostream>
#include <string>

#include "app/jobs/prompts.h"

namespace sundrel::cli {

// The answers the command line gives in place of the user.
struct PromptAnswers {
  // The answer to every yes/no question; false (No) unless the command itself is the
  // user's yes (settings --reset).
  bool yes = false;
  // The file a save question gets; nothing: the proposed file, when no such file exists yet.
  std::optional<std::string> saveFile;
};

class CCliPrompts : public IPromptsPort {
 public:
  explicit CCliPrompts(std::ostream& err, PromptAnswers answers = {})
      : err_(err), answers_(std::move(answers)) {}

  using IPromptsPort::AskYesNo;
  using IPromptsPort::ShowMessage;

  // Any thread (the file loader reports from its own).
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;

  void SetAnswers(PromptAnswers answers);
  // Without a file to answer with: the folder (ending in "/") the proposed file is taken
  // into, in place of the one the question proposes.
  void SetSaveFolder(std::string folder);
  // How many messages and questions were shown: a command that ends with nothing to do says
  // why itself only when no message did.
  int shownCount() const;

  // A line of the program's own on stderr ("sundrel-cli: ..."), under the same lock.
  void Note(const std::string& text);

 private:
  void Print(const std::string& caption, const std::string& text);

  std::ostream& err_;
  mutable std::mutex mutex_;
  PromptAnswers answers_;
  std::optional<std::string> saveFolder_;
  int shown_ = 0;
};

// "Caption: text", the text as MessageDisplayText shows it.
std::string MessageLine(const std::string& caption, const std::string& text);

}  // namespace sundrel::cli
