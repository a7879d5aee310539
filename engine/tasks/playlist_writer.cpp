#include "engine/tasks/playlist_writer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/staged_output.h"
#include "engine/tasks/task_file.h"

namespace sundrel {

std::string PlaylistText(const std::vector<const CConversionTask*>& tasks, std::size_t* skipped) {
  std::string text;
  std::size_t left = 0;
  for (const CConversionTask* task : tasks) {
    if (!task || task->State() != TaskState::kFinished)
      continue;
    for (const std::string& path : task->writtenFiles) {
      if (path.find_first_of("\r\n") != std::string::npos) {
        ++left;
        continue;
      }
      text += path;
      text += "\r\n";
    }
  }
  if (skipped)
    *skipped = left;
  return text;
}

namespace {

// The playlist with `text` added, written under a temporary name beside it and renamed over
// it: a killed program leaves the old playlist or the new one, never a line cut in two.
// False when that cannot be done here (the folder takes no new file, the playlist is no
// regular file or cannot be read); nothing has changed then.
bool AppendByReplacing(const std::string& playlistPath, const std::string& text) {
  namespace fs = std::filesystem;
  std::error_code error;
  std::string target = playlistPath;
  // A link keeps pointing at the playlist: the file it leads to is the one replaced.
  if (fs::is_symlink(playlistPath, error)) {
    const fs::path resolved = fs::canonical(playlistPath, error);
    if (error)
      return false;
    target = resolved.string();
  }
  std::string old;
  struct stat status {};
  const bool exists = ::stat(target.c_str(), &status) == 0;
  if (exists) {
    // A file of another owner, or with other names, would not be the same file after the
    // rename: it is appended to in place.
    if (!S_ISREG(status.st_mode) || status.st_uid != ::geteuid() || status.st_nlink != 1)
      return false;
    CTaskFile current = CTaskFile::OpenForReading(target);
    if (!current.IsOpen())
      return false;
    old.resize(static_cast<std::size_t>(status.st_size));
    const std::int64_t got = current.ReadAt(old.data(), old.size(), 0);
    if (got < 0)
      return false;
    old.resize(static_cast<std::size_t>(got));
  }
  CStagedOutput staged;
  CTaskFile file;
  if (staged.Create(target, file) != 0)
    return false;
  if (exists)
    ::fchmod(file.Descriptor(), status.st_mode & 07777);
  // A playlist that is new or empty begins with its header.
  const std::string_view header = old.empty() ? std::string_view(kPlaylistHeader) : "";
  const bool written = file.WriteAll(header.data(), header.size()) &&
                       file.WriteAll(old.data(), old.size()) &&
                       file.WriteAll(text.data(), text.size());
  return file.Close() && written && staged.Publish(true) == 0;
}

}  // namespace

PlaylistAppendResult AppendPlaylist(const std::vector<const CConversionTask*>& tasks,
                                    const std::string& playlistPath) {
  PlaylistAppendResult result;
  std::string text = PlaylistText(tasks, &result.skipped);
  if (AppendByReplacing(playlistPath, text)) {
    result.written = true;
    return result;
  }
  // A playlist in a folder that takes no new file may still be writable itself.
  CTaskFile file = CTaskFile::OpenForAppending(playlistPath);
  if (!file.IsOpen()) {
    result.error = std::strerror(file.OpenError());
    return result;
  }
  // Opened for appending: the end is where the lines go, and an empty file has none yet.
  struct stat status {};
  if (::fstat(file.Descriptor(), &status) == 0 && status.st_size == 0)
    text.insert(0, kPlaylistHeader);
  bool written = file.WriteAll(text.data(), text.size());
  if (!written)
    result.error = std::strerror(errno);
  if (!file.Close() && written) {
    result.error = std::strerror(errno);
    written = false;
  }
  result.written = written;
  return result;
}

}  // namespace sundrel
