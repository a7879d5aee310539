#include "gui/section/section_editor_port.h"

#include "app/jobs/settings_paths.h"
#include "gui/section/section_dialog.h"

namespace sundrel {

CSectionEditorPort::CSectionEditorPort(QWidget* parent, CSettings& settings, IPromptsPort& prompts,
                                       CAudioDevices* devices)
    : parent_(parent), settings_(settings), prompts_(prompts), devices_(devices) {}

std::optional<std::vector<SectionSpan>> CSectionEditorPort::EditSections(
    const SectionEditorRequest& request) {
  // Listed now rather than at start: devices come and go while the program runs, and a
  // machine without any should not hear about it before it wants to listen.
  if (devices_)
    devices_->List();
  SectionDialogContext context{settings_, prompts_, devices_, SettingsFolder() / "Layout.ini"};
  SectionDialog dialog(request, context, parent_);
  if (dialog.exec() != QDialog::Accepted)
    return std::nullopt;
  return dialog.Model().Sections();
}

}  // namespace sundrel
