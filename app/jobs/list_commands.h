// The list commands that touch files on the disc: Delete Files and Rename File. They ask and
// tell through the prompts port and run on the user-interface thread.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace sundrel {

class CFileList;
class IPromptsPort;

// "Delete Files" on the view's `selected` rows: with no row selected, "Please select ONE file
// First!"; otherwise the question "Permanently Delete the File(s), Are You Sure?" (both captioned
// "Confirmation"). On Yes every selected row goes and its file, if it still exists, is deleted. A
// row whose file exists but could not be deleted stays, so the list never hides a file that is
// still there. Returns the number of rows removed.
std::size_t DeleteSelectedFiles(CFileList& list, const std::vector<std::size_t>& selected,
                                IPromptsPort& prompts);

// "Rename File", once the in-place edit of row `row`'s name ends with `newName`: renames the
// file in its folder. An existing file of the new name is never replaced, and a name that
// would leave the folder ("", ".", "..", or one holding "/") is refused; every failure shows
// "Fail to Rename File!" and leaves name and file as they were. On success every row of that
// file shows the new name. Returns whether the file was renamed.
bool RenameEntryFile(CFileList& list, std::size_t row, const std::string& newName,
                     IPromptsPort& prompts);

}  // namespace sundrel
