#include "app/jobs/list_commands.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <tuple>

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

std::size_t DeleteSelectedFiles(CFileList& list, const std::vector<std::size_t>& selected,
                                IPromptsPort& prompts) {
  const std::vector<std::size_t> rows = NormalizedRows(selected, list.size());
  if (rows.empty()) {
    prompts.ShowMessage("Please select ONE file First!", "Confirmation", MessageIcon::kWarning);
    return 0;
  }
  // The question runs the window's event loop, in which rows may be added or sorted: the
  // rows to go are found again by what they show, not by their old numbers.
  using Key = std::tuple<std::string, bool, int>;
  const auto keyOf = [](const CListEntry& entry) {
    return Key{entry.FullPath(), entry.isCueTrack, entry.isCueTrack ? entry.trackNumber : 0};
  };
  std::set<Key> chosen;
  for (std::size_t row : rows)
    chosen.insert(keyOf(list.rows()[row]));
  if (!prompts.AskYesNo("Permanently Delete the File(s), Are You Sure?", "Confirmation"))
    return 0;
  return list.RemoveIf([&](std::size_t, const CListEntry& entry) {
    if (!chosen.contains(keyOf(entry)))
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
