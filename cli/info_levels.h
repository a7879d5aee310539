// info --levels: the histogram of each file's block levels and the threshold "DbAuto" would
// choose, as text or (--json) as a JSON array.
#pragma once

#include <vector>

#include "app/jobs/list_entry.h"
#include "app/jobs/settings.h"
#include "cli/commands.h"

namespace sundrel::cli {

// Prints the levels of every file entry; cue tracks and files that cannot be decoded are
// named on err. Returns kExitOk, or kExitFailure when an entry gave no levels.
int PrintLevels(const CommandContext& context, const std::vector<CListEntry>& entries,
                const CSettings& settings);

}  // namespace sundrel::cli
