#include "engine/tasks/playlist_writer.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "engine/tasks/conversion_task.h"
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

PlaylistAppendResult AppendPlaylist(const std::vector<const CConversionTask*>& tasks,
                                    const std::string& playlistPath) {
  PlaylistAppendResult result;
  std::string text = PlaylistText(tasks, &result.skipped);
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
