/*
 * Asks whether a job that was cut short should be resumed, in a modal box with Yes, No and a
 * destructive Discard button, and turns the button clicked into a ResumeAnswer.
 */
#include "gui/window/resume_question.h"

#include <QMessageBox>
#include <QPushButton>

namespace sundrel::gui {

ResumeAnswer CResumeQuestion::AskResume(const std::string& text) {
  QMessageBox box(QMessageBox::Question, QStringLiteral("Sundrel"), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  box.setObjectName(QStringLiteral("resumeQuestion"));
  QPushButton* discard = box.addButton(QStringLiteral("Discard"), QMessageBox::DestructiveRole);
  discard->setObjectName(QStringLiteral("discardButton"));
  box.setDefaultButton(QMessageBox::Yes);
  box.setEscapeButton(QMessageBox::No);
  box.setInformativeText(
      QStringLiteral("No keeps it for later; Discard forgets it and removes what it left "
                     "half-written."));
  // Discard is checked first by its button pointer, because a custom button does not make exec()
  // return a standard button value.
  const int result = box.exec();
  if (box.clickedButton() == discard)
    return ResumeAnswer::kDiscard;
  // Escape and closing the box both count as No, so anything that is neither Discard nor Yes gives
  // kLater.
  return box.clickedButton() == box.button(QMessageBox::Yes) || result == QMessageBox::Yes
             ? ResumeAnswer::kResume
             : ResumeAnswer::kLater;
}

}  // namespace sundrel::gui
