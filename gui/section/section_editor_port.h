// The section editor as the Cut Section command sees it: opens "Select Cutting Sections"
// modally for the one selected row and returns the chosen sections.
//
// Threads: the user-interface thread.
#pragma once

#include <optional>
#include <vector>

#include "app/jobs/job_builders.h"
#include "app/jobs/settings.h"
#include "app/section/audio_devices.h"

class QWidget;

namespace sundrel {

class CSectionEditorPort : public ISectionEditorPort {
 public:
  // `devices` as listed at start (may be null or hold none: the dialog then has no player).
  // "Layout.ini" in the settings folder keeps the dialog's placement.
  CSectionEditorPort(QWidget* parent, CSettings& settings, IPromptsPort& prompts,
                     CAudioDevices* devices);

  std::optional<std::vector<SectionSpan>> EditSections(
      const SectionEditorRequest& request) override;

 private:
  QWidget* parent_;
  CSettings& settings_;
  IPromptsPort& prompts_;
  CAudioDevices* devices_;
};

}  // namespace sundrel
