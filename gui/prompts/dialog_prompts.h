// The prompts port of the windows: message boxes and the save-file dialog.
#pragma once

#include <QPointer>
#include <QWidget>

#include "app/jobs/prompts.h"

namespace sundrel::gui {

class CDialogPrompts : public IPromptsPort {
 public:
  explicit CDialogPrompts(QWidget* parent) : parent_(parent) {}
  using IPromptsPort::AskYesNo;
  using IPromptsPort::ShowMessage;

  void ShowMessage(const std::string& text, const std::string& caption, MessageIcon icon) override;
  bool AskYesNo(const std::string& text, const std::string& caption, MessageIcon icon) override;
  std::optional<std::string> AskSaveFile(const SaveFileRequest& request) override;

 private:
  QPointer<QWidget> parent_;
};

}  // namespace sundrel::gui
