/*
 * Implements the prompts port with modal Qt dialogs. Each dialog is parented to a widget held
 * through QPointer, which turns null once that widget is destroyed, and later dialogs then open
 * without a parent. Message text passes through MessageDisplayText before it is shown, while the
 * caption is used as it is. Every call blocks in exec() until the user closes the dialog.
 */
#include "gui/prompts/dialog_prompts.h"

#include "app/jobs/message_text.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>

namespace sundrel::gui {

namespace {

// kNone leaves the switch, as does any value it does not list, and both end as NoIcon.
QMessageBox::Icon BoxIcon(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation:
      return QMessageBox::Information;
    case MessageIcon::kWarning:
      return QMessageBox::Warning;
    case MessageIcon::kError:
      return QMessageBox::Critical;
    case MessageIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

void CDialogPrompts::ShowMessage(const std::string& text, const std::string& caption,
                                 MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption),
                  QString::fromStdString(MessageDisplayText(text)), QMessageBox::Ok, parent_);
  box.exec();
}

bool CDialogPrompts::AskYesNo(const std::string& text, const std::string& caption,
                              MessageIcon icon) {
  QMessageBox box(BoxIcon(icon), QString::fromStdString(caption),
                  QString::fromStdString(MessageDisplayText(text)),
                  QMessageBox::Yes | QMessageBox::No, parent_);
  // No is both the default and the escape button, so Enter with no button focused, Escape or the
  // window's close button all answer no.
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

std::optional<std::string> CDialogPrompts::AskSaveFile(const SaveFileRequest& request) {
  const QString filter = QString::fromStdString(request.filterDescription);
  QFileDialog dialog(parent_, QString(), QString::fromStdString(request.initialPath), filter);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setDefaultSuffix(QString::fromStdString(request.defaultExtension));
  // A save-mode dialog asks before overwriting by default; the request can turn that off.
  if (!request.overwritePrompt)
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
  // A cancelled dialog, or an accepted one with no selection, gives nullopt. Otherwise the result
  // is the first selected path, to which the dialog has added the default suffix where the user
  // typed none.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return std::nullopt;
  return dialog.selectedFiles().front().toStdString();
}

}  // namespace sundrel::gui
