// The encode stage of the lossy join: the output file, then the encoder bridge.
#include <vector>

#include "engine/tasks/encoder_bridge.h"
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/lossy_shared.h"
#include "engine/tasks/output_files.h"

namespace sundrel {

namespace {

constexpr const char* kFolderFailedFormat = "%s Fail to create folder %s: %s";
constexpr const char* kCreateFailedFormat = "%s Error creating file %s: %s";
constexpr const char* kEncodeErrorFormat = "%s An error occurred while encoding %s";

// Decides the output's name under the "FileExists" rule (a source is never overwritten)
// and creates its temporary file, empty and locked, for the encoder, which opens it by
// name. The output is kept in `pipeline.output`; false after logging why there is none.
bool SettleOutputFile(CLossyPipeline& pipeline) {
  CConversionTask& task = pipeline.task;
  const CTaskSettings& settings = LossySettings(task);
  const std::string folder = OutputFolderOf(task.outputPath);
  int folderError = 0;
  if (!CreateOutputFolder(folder, &folderError)) {
    task.LogLine(LogLevel::kError, kFolderFailedFormat, folder.c_str(),
                 SystemErrorText(folderError).c_str());
    return false;
  }
  std::vector<std::string> sources;
  for (const CFileToBeJoin& source : task.joinSources)
    sources.push_back(source.path);
  COutputCreation created = CreateOutputFile(task.outputPath, settings.whenOutputExists, sources,
                                             {}, task.job ? &task.job->outputClaims : nullptr);
  switch (created.status) {
    case COutputCreation::kCreated:
      created.file.Close();
      pipeline.output.emplace(std::move(created));
      return true;
    case COutputCreation::kExistsStop:
    case COutputCreation::kKept:  // a kept join ends before its body starts: never here
      task.StopOnExistingOutput(created.path);
      return false;
    case COutputCreation::kCreateFailed:
      task.LogLine(LogLevel::kError, kCreateFailedFormat,
                   (created.path.empty() ? task.outputPath : created.path).c_str(),
                   SystemErrorText(created.error).c_str());
      return false;
  }
  return false;
}

}  // namespace

bool EncodeTask(CLossyPipeline& pipeline) {
  CConversionTask& task = pipeline.task;
  pipeline.encoding.store(true, std::memory_order_release);
  FlagLowerer done(pipeline.encoding);

  bool result = false;
  if (SettleOutputFile(pipeline)) {
    const std::string& path = pipeline.output->path;
    if (path != task.outputPath) {
      // Renamed; the main thread reads outputPath only after this thread has ended.
      task.outputPath = path;
      task.PostCell(kCellOutput, path);
    }
    // The encoder writes the temporary file; the main thread publishes it (or removes it)
    // once every stage has ended.
    result = EncodeOne(pipeline, pipeline.output->staged.TemporaryPath()) == 1;
  }
  if (!result) {
    task.LogLine(LogLevel::kError, kEncodeErrorFormat, task.outputPath.c_str());
    task.Fail();
  }
  return result;
}

}  // namespace sundrel
