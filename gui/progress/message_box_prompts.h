// The prompts port of the windows: message boxes and the save dialog, over a parent window.
//
// Threads: the GUI thread.
#pragma once

#include "app/jobs/prompts.h"

class QWidget;

namespace sundrel::gui {

class CMessageBoxPrompts : public IPromptsPort {
 public:
  explicit CMessageBoxPrompts(QWidget* parent) : parent_(parent) {}

  using IPromptsPort::AskYesNo;
  using IPromptsPort::ShowMessage;
  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;

 private:
  QWidget* parent_;
};

}  // namespace sundrel::gui
