#include "engine/tasks/playlist_writer.h"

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
  const std::string text = PlaylistText(tasks, &result.skipped);
  CTaskFile file = CTaskFile::OpenForAppending(playlistPath);
  if (!file.IsOpen())
    return result;
  const bool written = file.WriteAll(text.data(), text.size());
  result.written = file.Close() && written;
  return result;
}

}  // namespace sundrel
