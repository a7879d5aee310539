#include "app/jobs/list_commands.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

#include "app/jobs/file_list.h"
#include "app/jobs/prompts.h"

namespace sundrel {

namespace {

// Renames without ever replacing an existing file. Falls back to a check and a plain rename
// on file systems that cannot rename exclusively.
bool RenameNoReplace(const std::string& from, const std::string& to) {
#ifdef RENAME_NOREPLACE
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
    return true;
  if (errno != EINVAL && errno != ENOSYS)
    return false;
#endif
  struct stat info {};
  if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT)
    return false;
  return std::rename(from.c_str(), to.c_str()) == 0;
}

bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

}  // namespace

std::size_t DeleteSelectedFiles(CFileList& list, IPromptsPort& prompts) {
  if (list.SelectedRows().empty()) {
    prompts.ShowMessage("Please select ONE file First!", "Confirmation", MessageIcon::kWarning);
    return 0;
  }
  if (!prompts.AskYesNo("Permanently Delete the File(s), Are You Sure?", "Confirmation"))
    return 0;
  return list.RemoveIf([](const CListEntry& entry, bool selected) {
    if (!selected)
      return false;
    std::error_code error;
    const std::filesystem::path file = entry.FullPath();
    // Several rows may stand for one file (cue tracks): the first deletes it, the others
    // find it gone.
    if (std::filesystem::symlink_status(file, error).type() ==
        std::filesystem::file_type::not_found)
      return true;
    return std::filesystem::remove(file, error) && !error;
  });
}

bool RenameEntryFile(CFileList& list, std::size_t row, const std::string& newName,
                     IPromptsPort& prompts) {
  const std::optional<CListEntry> entry = list.Entry(row);
  if (!entry)
    return false;
  if (newName == entry->name)
    return true;
  const std::string from = entry->FullPath();
  if (!IsPlainFileName(newName) || !RenameNoReplace(from, entry->path + newName)) {
    prompts.ShowMessage("Fail to Rename File!", MessageIcon::kNone);
    return false;
  }
  list.RenameFile(from, newName);
  return true;
}

}  // namespace sundrel
