// The task bodies' snapshot taken from the full settings record.
#pragma once

#include "app/jobs/settings.h"
#include "engine/tasks/task_settings.h"

namespace sundrel {

// Every field of CTaskSettings copied from the record field of the same "Config.ini" key.
CTaskSettings TaskSettingsOf(const CSettings& settings);

}  // namespace sundrel
