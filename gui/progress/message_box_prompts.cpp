/*
 * Implements the prompts port with modal Qt dialogs over the given parent widget: message boxes
 * for messages and yes/no questions, and the file dialog for save paths. The port's icon kinds are
 * mapped onto QMessageBox icons.
 */
#include "gui/progress/message_box_prompts.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace sundrel::gui {

namespace {

QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    // Any other icon kind shows a box without an icon.
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void CMessageBoxPrompts::ShowMessage(const std::string& text, const std::string& caption,
                                     MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Ok, parent_);
  // exec blocks in a nested event loop until the box is dismissed.
  box.exec();
}

bool CMessageBoxPrompts::AskYesNo(const std::string& text, const std::string& caption,
                                  MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  // No is both the default and the Escape button, so Enter or Escape never answers yes.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> CMessageBoxPrompts::AskSaveFile(const SaveFileRequest& request) {
  QFileDialog::Options options;
  // With overwritePrompt false, the dialog does not ask before choosing an existing file.
  if (!request.overwritePrompt)
    options |= QFileDialog::DontConfirmOverwrite;
  QString path = QFileDialog::getSaveFileName(
      parent_, QString(), QString::fromStdString(request.initialPath),
      QString::fromStdString(request.filterDescription), nullptr, options);
  // An empty path means the dialog was cancelled.
  if (path.isEmpty())
    return std::nullopt;
  // The default extension is added only when the chosen name has no suffix. Example: "clip" with
  // "mp3" becomes "clip.mp3", while "clip.wav" stays as it is.
  if (!request.defaultExtension.empty() && QFileInfo(path).suffix().isEmpty())
    path += QLatin1Char('.') + QString::fromStdString(request.defaultExtension);
  return path.toStdString();
}

}  // namespace sundrel::gui
