// The info command's output of file list entries: a table of the list's column texts, or a
// JSON object per entry with the entry's fields and its column texts.
#pragma once

#include <string>
#include <vector>

#include "app/jobs/list_entry.h"

namespace sundrel::cli {

// One JSON object: every field of the entry under its own name, "fullPath", and "columns":
// the list's column texts by header ("Name", "Size(MB)", ...).
std::string EntryJson(const CListEntry& entry);

// A tab-separated table: a header line of the list's column headers, then one line per
// entry. Tabs and line breaks inside texts become blanks.
std::string EntryTable(const std::vector<CListEntry>& entries);

}  // namespace sundrel::cli
