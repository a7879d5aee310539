// The tag side of reading a file for the list: which tags the file has (the "Tag" column and
// `tagFlags`) and the texts of the list's tag columns, taken from ID3v2 first, then APE, then
// ID3v1, each into a column that is still empty.
#pragma once

#include "app/jobs/list_entry.h"

namespace TagLib::MPEG {
class File;
}

namespace sundrel {

// Fills `tagText`, `tagFlags`, the eight tag texts, `trackNumber` and `trackTotal` of `entry`
// from the tags TagLib found in `file`. A tag counts when it is present and holds something.
// Texts come out as UTF-8; 8-bit tag text is read as Latin-1.
void ReadTagTexts(TagLib::MPEG::File& file, CListEntry& entry);

}  // namespace sundrel
