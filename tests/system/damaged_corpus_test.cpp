// Every file of the bundled corpus (real files from other projects' test suites, many of
// them damaged, truncated or not audio at all) and every seed of the fuzzers that read
// audio or cue sheets: loaded by the file loader, then cut (by time and by amplitude) and
// joined losslessly with the real bodies, from what the loader made of them. Nothing may
// crash, hang, leak or read out of bounds (the sanitizer preset runs this); every task ends
// exactly once; no source changes.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/jobs/file_list.h"
#include "app/jobs/file_loader.h"
#include "tests/support/fixtures.h"
#include "tests/system/fault_test_support.h"

// libcue 2.2 does not free the disc it was building when a sheet fails to parse: a leak of
// the library, a few kilobytes per broken sheet, which the leak checker is told to ignore.
// (One definition per test program: this one serves every suite of sundrel_shell_tests.)
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libcue.so\n";
}

namespace sundrel {
namespace {

namespace fs = std::filesystem;

// The loader's reports; messages are expected here (files without audio, cue sheets whose
// audio is missing), they are only counted.
class CCountingListener : public IFileLoaderListener {
 public:
  void OnEntriesAdded(std::size_t, std::size_t) override {}
  void OnProgress(const std::string&) override {}
  void OnMessage(const std::string&, const std::string&, MessageIcon) override { ++messages; }
  void OnLoadFinished(bool, bool) override { ++finished; }
  int messages = 0;
  int finished = 0;
};

struct CorpusFile {
  fs::path original;
  std::string name;  // its name in the work folder
};

// The corpus files listed in MANIFEST.tsv, and the fuzz seeds of the audio and cue sheet
// readers, each given a name with an extension the loader accepts.
std::vector<CorpusFile> CollectFiles(bool cueSheets) {
  std::vector<CorpusFile> files;
  std::ifstream manifest(test::CorpusDir() / "MANIFEST.tsv");
  std::string line;
  std::getline(manifest, line);  // the header
  int index = 0;
  auto add = [&](const fs::path& original, bool isCue) {
    if (isCue != cueSheets)
      return;
    std::string ext = original.extension().string();
    if (!isCue && ext != ".mp1" && ext != ".mp2" && ext != ".mp3")
      ext = ".mp3";
    if (isCue)
      ext = ".cue";
    files.push_back({original, "f" + std::to_string(index++) + ext});
  };
  while (std::getline(manifest, line)) {
    const std::string path = line.substr(0, line.find('\t'));
    if (!path.empty())
      add(test::CorpusDir() / path, fs::path(path).extension() == ".cue");
  }
  for (const char* folder : {"frame_walk", "tags", "vbr_header", "vbr_frame_writer", "cue_import"})
    for (const auto& entry : fs::directory_iterator(test::SourceDir() / "fuzz/corpus" / folder))
      add(entry.path(), std::string(folder) == "cue_import");
  return files;
}

// Copies the files into `folder` and loads them; returns the list's rows.
std::vector<CListEntry> CopyAndLoad(const std::vector<CorpusFile>& files, const fs::path& folder,
                                    bool cueSheets) {
  std::vector<fs::path> paths;
  for (const CorpusFile& file : files) {
    fs::copy_file(file.original, folder / file.name);
    paths.push_back(folder / file.name);
  }
  CFileList list;
  CCountingListener listener;
  {
    CFileLoader loader(list, listener);
    if (cueSheets)
      loader.AddCueSheets(paths, LoadOptions{});
    else
      loader.AddFiles(paths, LoadOptions{});
    loader.Wait();
  }
  EXPECT_EQ(listener.finished, 1);
  return list.Entries();
}

// A cut task or a one-source-twice join task of `entry`, as the builders would fill it from
// the row (a row the loader could not read leaves the stream fields 0).
std::unique_ptr<CConversionTask> TaskOf(const CListEntry& entry, JobMode jobMode,
                                        const fs::path& out) {
  auto task = std::make_unique<CConversionTask>();
  task->directMode = true;
  task->sampleRate = task->outputSampleRate = entry.sampleRate;
  task->channels = task->outputChannels = entry.channels;
  task->samplesPerFrame = entry.samplesPerFrame;
  task->totalSamples = static_cast<std::int64_t>(entry.totalSamples);
  task->allConstantBitrate = entry.bitrateMode == 1;
  if (jobMode == JobMode::kCut) {
    task->sourcePath = entry.FullPath();
    task->outputPath = (out / "piece [Section Number].mp3").string();
    task->splitByMode = true;
  } else {
    CFileToBeJoin join;
    join.path = entry.FullPath();
    join.sampleRate = entry.sampleRate;
    join.channels = entry.channels;
    join.samplesPerFrame = entry.samplesPerFrame;
    join.lengthSamples = entry.totalSamples;
    task->joinSources = {join, join};
    task->outputPath = (out / "joined.mp3").string();
  }
  return task;
}

TEST(DamagedCorpus, EveryAudioFileLoadsCutsAndJoinsWithoutHarm) {
  test::TempDir dir;
  const fs::path sources = dir / "sources";
  fs::create_directories(sources);
  const std::vector<CorpusFile> files = CollectFiles(false);
  ASSERT_GT(files.size(), 60u);
  const std::vector<CListEntry> entries = CopyAndLoad(files, sources, false);
  EXPECT_EQ(entries.size(), files.size());

  struct Run {
    const char* name;
    JobMode jobMode;
    int mode;
  } runs[] = {{"cut by time", JobMode::kCut, 0},
              {"cut by amplitude", JobMode::kCut, 3},
              {"lossless join", JobMode::kJoin, 0}};
  int succeeded = 0;
  for (const CListEntry& entry : entries) {
    SCOPED_TRACE(entry.name);
    const std::vector<std::uint8_t> before = test::ReadFileBytes(entry.FullPath());
    for (const Run& r : runs) {
      SCOPED_TRACE(r.name);
      test::TempDir out;
      CSettings settings;
      settings.cutMode = static_cast<std::int16_t>(r.mode);
      settings.pieceLengthMs = 1000;
      settings.silenceSeconds = 0.1;
      std::unique_ptr<CConversionTask> task = TaskOf(entry, r.jobMode, out.path());
      task->amplitudeMode = r.mode == 3;
      test::CTaskRun run(r.jobMode, std::move(task), settings);
      ASSERT_TRUE(run.Run()) << "no end in time:\n" << run.Logs();
      run.ExpectEndedOnce(run.task->State() == TaskState::kFinished);
      if (run.task->State() == TaskState::kFinished)
        ++succeeded;
      // The cutter checks every piece it wrote against its VBR frame itself; here every
      // piece it counts is there.
      for (const std::string& piece : run.task->writtenFiles)
        EXPECT_GT(fs::file_size(piece), 0u) << piece;
    }
    EXPECT_EQ(test::ReadFileBytes(entry.FullPath()), before);
  }
  // Most of the corpus is playable audio: a run that fails everything is no test.
  EXPECT_GT(succeeded, static_cast<int>(entries.size()));
}

TEST(DamagedCorpus, EveryCueSheetLoads) {
  test::TempDir dir;
  const std::vector<CorpusFile> files = CollectFiles(true);
  ASSERT_GT(files.size(), 10u);
  // The sheets name audio files that are not there: every track row (if any) is a row of a
  // missing file, and loading must still end normally.
  const std::vector<CListEntry> entries = CopyAndLoad(files, dir.path(), true);
  for (const CListEntry& entry : entries)
    EXPECT_TRUE(entry.isCueTrack || entry.unreadable) << entry.FullPath();
}

}  // namespace
}  // namespace sundrel
