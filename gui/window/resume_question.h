// The start's question about a job that was cut short, as a message box with "Yes", "No"
// and "Discard".
#pragma once

#include <QWidget>

#include "app/shell/resume_offer.h"

namespace sundrel::gui {

class CResumeQuestion : public IResumeQuestionPort {
 public:
  explicit CResumeQuestion(QWidget* parent) : parent_(parent) {}
  ResumeAnswer AskResume(const std::string& text) override;

 private:
  QWidget* parent_;
};

}  // namespace sundrel::gui
