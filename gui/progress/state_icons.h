// The small icons of the progress list's states and of the log's levels, drawn here so that
// they look the same on every desktop theme.
#pragma once

#include <QIcon>

#include "app/shell/job_row.h"
#include "engine/tasks/task_events.h"

namespace sundrel::gui {

const QIcon& RowStateIcon(RowIcon icon);
// A level outside the three shows as an error.
const QIcon& LogLevelIcon(LogLevel level);

}  // namespace sundrel::gui
