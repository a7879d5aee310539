// A prompts port for tests: records every message and question, answers questions from a
// script given in advance (an empty script answers No and cancels save dialogs).
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "app/jobs/prompts.h"

namespace sundrel::test {

class CScriptedPrompts : public IPromptsPort {
 public:
  struct Shown {
    std::string text;
    std::string caption;
    MessageIcon icon;
  };

  using IPromptsPort::AskYesNo;
  using IPromptsPort::ShowMessage;

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override {
    messages.push_back({text, caption, icon});
  }

  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override {
    questions.push_back({text, caption, icon});
    if (yesNoAnswers.empty())
      return false;
    const bool answer = yesNoAnswers.front();
    yesNoAnswers.pop_front();
    return answer;
  }

  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override {
    saveRequests.push_back(request);
    if (saveAnswers.empty())
      return std::nullopt;
    std::optional<std::string> answer = saveAnswers.front();
    saveAnswers.pop_front();
    return answer;
  }

  // The script.
  std::deque<bool> yesNoAnswers;
  std::deque<std::optional<std::string>> saveAnswers;
  // What the code under test showed and asked, in order.
  std::vector<Shown> messages;
  std::vector<Shown> questions;
  std::vector<SaveFileRequest> saveRequests;
};

}  // namespace sundrel::test
