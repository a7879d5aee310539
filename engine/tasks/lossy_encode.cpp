// The encode stage of the lossy join: the output file, then the encoder bridge.
#include <unistd.h>

#include <vector>

#include "engine/tasks/encoder_bridge.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/lossy_shared.h"
#include "engine/tasks/output_files.h"

namespace sundrel {

namespace {

constexpr const char* kFolderFailedFormat = "%s Fail to create folder %s: %s";
constexpr const char* kExistsStopFormat = "%s File already exists, force to stop: %s";
constexpr const char* kCreateFailedFormat = "%s Error creating file %s: %s";
constexpr const char* kEncodeErrorFormat = "%s An error occurred while encoding %s";

// Creates the output file under the "FileExists" rule (a source is never overwritten)
// and leaves it empty for the encoder, which opens it by name. Returns the name to use,
// or an empty string after logging why there is none.
std::string SettleOutputFile(CConversionTask& task) {
  const CTaskSettings& settings = LossySettings(task);
  const std::string folder = OutputFolderOf(task.outputPath);
  int folderError = 0;
  if (!CreateOutputFolder(folder, &folderError)) {
    task.LogLine(LogLevel::kError, kFolderFailedFormat, folder.c_str(),
                 SystemErrorText(folderError).c_str());
    return {};
  }
  std::vector<std::string> sources;
  for (const CFileToBeJoin& source : task.joinSources)
    sources.push_back(source.path);
  COutputCreation created = CreateOutputFile(task.outputPath, settings.whenOutputExists, sources,
                                             {}, task.job ? &task.job->outputClaims : nullptr);
  switch (created.status) {
    case COutputCreation::kCreated:
      created.file.Close();
      return created.path;
    case COutputCreation::kExistsStop:
      task.LogLine(LogLevel::kError, kExistsStopFormat, created.path.c_str());
      return {};
    case COutputCreation::kCreateFailed:
      task.LogLine(LogLevel::kError, kCreateFailedFormat,
                   (created.path.empty() ? task.outputPath : created.path).c_str(),
                   SystemErrorText(created.error).c_str());
      return {};
  }
  return {};
}

}  // namespace

bool EncodeTask(CLossyPipeline& pipeline) {
  CConversionTask& task = pipeline.task;
  pipeline.encoding.store(true, std::memory_order_release);
  FlagLowerer done(pipeline.encoding);

  const std::string path = SettleOutputFile(task);
  bool result = false;
  if (!path.empty()) {
    if (path != task.outputPath) {
      // Renamed; the main thread reads outputPath only after this thread has ended.
      task.outputPath = path;
      task.PostCell(kCellOutput, path);
    }
    result = EncodeOne(pipeline, path) == 1;
    // The encoder never started: the empty file made for it goes again. (Once it ran, the
    // output is in writtenFiles, and the main thread removes it if the task fails.)
    if (!result)
      ::unlink(path.c_str());
  }
  if (!result) {
    task.LogLine(LogLevel::kError, kEncodeErrorFormat, task.outputPath.c_str());
    task.Fail();
  }
  return result;
}

}  // namespace sundrel
