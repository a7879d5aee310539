// The small icons of the progress list's states and of the log's levels, drawn here so that
// they look the same on every desktop theme.
#pragma once

#include <QIcon>

#include "app/shell/job_row.h"

namespace sundrel::gui {

const QIcon& RowStateIcon(RowIcon icon);
// Level 0 (OK), 1 (warning) or 2 (error); anything else shows as an error.
const QIcon& LogLevelIcon(int level);

}  // namespace sundrel::gui
