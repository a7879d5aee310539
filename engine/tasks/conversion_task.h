// One unit of work of a job: cut one source (or a section of it) into pieces, or join a
// list of sources into one output, losslessly or through the lossy pipeline.
//
// The record holds what the job builder filled in (sources, output, formats, section,
// tags), the task's identity and state, its progress, its results (the outputs written,
// the output path once renamed, the joined sources' lengths for the cue sheet) and its
// threads. What a body computes and uses only while it runs (rings, stage flags, silent
// frame, scan levels, cut marks) lives in that body's own object (CLossyPipeline,
// CLosslessJoiner, CLosslessCut), made on the task's main thread and freed when the body
// ends.
//
// Life of a task: a job builder creates and fills it (state 0); the job runner sets `job`
// and calls Start, which picks the body and runs it on the task's main thread (state 1);
// the body ends in state 2 (finished) or 3 (failed or cancelled) with exactly one closing
// log line and one finished report; the runner then calls JoinThreads and ReleaseBuffers
// and deletes the task.
//
// Threads: the builder and the runner use the task before Start and after JoinThreads.
// In between, the task's own threads (the main thread and the helpers it starts) use it;
// other threads only read or exchange the atomic fields (`state` above all: the runner
// cancels a task by changing it from 1 to 3).
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "engine/tasks/file_to_be_join.h"
#include "engine/tasks/job_context.h"
#include "engine/tasks/log_line.h"
#include "engine/tasks/piece_name.h"
#include "engine/tasks/source_check.h"
#include "engine/tasks/task_file.h"

namespace sundrel {

// Where a task is in its life; the runner cancels a running task by moving it to kFailed.
enum class TaskState { kNotStarted = 0, kRunning = 1, kFinished = 2, kFailed = 3 };

// Closing lines. The first "%s" of every log format is the time stamp.
inline constexpr const char* kLossyOkFormat = "%s Task status: OK, no errors occurred.";
inline constexpr const char* kCutOkFormat =
    "%s lossless mp3 cutting status: OK, no errors occurred.";
inline constexpr const char* kJoinOkFormat =
    "%s lossless mp3 joining status: OK, no errors occurred.";
inline constexpr const char* kErrorStatusFormat = "%s Task status: ERROR.";
// Closing line of a task that finished but whose output is not everything that was asked for
// (audio, bytes or a source left out); the warning lines above it say what and where.
inline constexpr const char* kWarningsStatusFormat =
    "%s Task status: done, with warnings: the output differs from the sources as logged above.";
// A resumed job's output that the interrupted run finished: kept, not written again.
inline constexpr const char* kKeptOutputFormat =
    "%s %s was finished by the interrupted run and is kept as it is.";
// Failure lines shared by all bodies.
inline constexpr const char* kDiskFullFormat = "%s File writing errors, disk full?!";
// A source that is gone or changed since the list read it (SourceChange gives the reason).
inline constexpr const char* kSourceChangedFormat =
    "%s Source file %s %s; the task stops before writing anything.";
// A listed source that the builder left out of the output (leftOutSources).
inline constexpr const char* kSourceLeftOutFormat = "%s %s was left out: %s.";
inline constexpr const char* kOutOfMemoryFormat = "%s Fatal error: out of memory";
inline constexpr const char* kExceptionFormat = "%s %s";  // with the error's description

// Size of the copy buffer each task body owns.
inline constexpr std::size_t kCopyBufferSize = 1048576;

class CConversionTask {
 public:
  CConversionTask() = default;
  // Joins whatever threads are still joinable: a task is never destroyed under its threads.
  ~CConversionTask();
  CConversionTask(const CConversionTask&) = delete;
  CConversionTask& operator=(const CConversionTask&) = delete;

  // ---- Record (filled by the job builder unless said otherwise) ----
  std::string sourcePath;      // cut: the file being cut; join: the last source
  SourceStamp sourceStamp;     // cut: the source as the list read it; checked at the start
  int sourceExtra = 0;         // the source's list-entry kind
  int sampleRate = 0;          // source rate, Hz (join: the largest of the sources)
  int channels = 0;            // source channel count (same rule)
  std::int64_t taskIndex = 0;  // the task's row in the job; every report carries it
  int samplesPerFrame = 0;     // 384, 576 or 1152
  std::uint8_t tagFlags = 0;   // tag kinds the sources carry
  // 0 not started, 1 running, 2 finished, 3 failed. Changed only by atomic exchange or
  // compare-exchange, by the task's threads and by the runner; polled by every loop.
  std::atomic<TaskState> state{TaskState::kNotStarted};
  std::vector<CFileToBeJoin> joinSources;  // the sources of a join task
  // Listed sources the builder left out of this task's output (a join's unreadable rows):
  // each is logged as a warning when the task starts, so that it cannot end "OK".
  std::vector<LeftOutSource> leftOutSources;
  std::atomic<std::int64_t> processedSamples{0};  // progress numerator, interleaved samples
  std::atomic<double> processedSeconds{0};        // seconds of audio processed
  std::atomic<std::int64_t> startTick{0};         // job clock, ms, when the body started
  // Main threads (one of them, chosen by Start) and helper threads. Only Start writes the
  // main ones; only the task's own threads write the helper ones.
  std::thread cutThread, joinThread, decodeThread;
  std::thread scanThread, convertThread, encodeThread;
  // cut: the output path pattern (holding "[Section Number]" and "[Section Count]");
  // join: the output file.
  std::string outputPath;
  // cut: set when the section is a track of a cue sheet; the section tokens then number the
  // outputs by the sheet (TrackPieceOutputPath).
  CueTrackNumbering cueTrack;
  int outputSampleRate = 0;        // rate after conversion, Hz
  int outputChannels = 0;          // channel count after conversion
  std::int64_t totalSamples = 0;   // progress denominator, interleaved samples
  std::int64_t startSample = 0;    // section start, interleaved samples (0 = the start)
  std::int64_t lengthSamples = 0;  // section length, interleaved samples (0 = to the end)
  double resampleRatio = 0;        // (outputChannels * outputSampleRate) / (channels * sampleRate)
  // The builder's word that the lossy pipeline runs the converter stage; the pipeline runs
  // it as well for any source whose format differs from the output's.
  bool needsConversion = false;
  bool splitByMode = false;           // split the section by the cutting mode, else one piece
  bool directMode = false;            // lossless frame copy, else the lossy pipeline
  std::atomic<bool> released{false};  // ReleaseBuffers has run
  // Warnings logged by LogDeviation: something the user did not ask for was left out of the
  // output. A finished task with any never closes with the OK line.
  std::atomic<int> deviations{0};
  bool amplitudeMode = false;             // cut at quiet passages
  std::vector<std::string> writtenFiles;  // written by the body: every output, in order
  bool allConstantBitrate = false;        // every source frame has one bitrate
  // Tag fields for the encoder and the cue sheet: "ARTIST", "ALBUM ARTIST", "ALBUM",
  // "GENRE", "DATE", "COMMENT".
  std::map<std::string, std::string> outputTags;
  // Set by the job builder where an output's tags need more than the copied source tag can
  // give in place (a cue track's texts; a TLEN too short for the output's length). Called on
  // the task's thread with each finished, checked output: its path, its play length in ms,
  // and whether its TLEN frame still holds the source's length. Returns "" when done, else
  // the reason, which fails the task and removes the output.
  std::function<std::string(const std::string& path, std::uint64_t playMs, bool playLengthStale)>
      retagOutput;

  // The job this task belongs to; set by the runner before Start, outlives the task's
  // threads.
  CJobContext* job = nullptr;

  // ---- Runner side ----

  // Starts the body on the main thread: directMode in a cut job -> bodies.losslessCut on
  // cutThread; directMode in a join job -> bodies.losslessJoin on joinThread; otherwise
  // bodies.lossyDecode on decodeThread. Sets state 0 -> 1 first, so that a cancel reaches
  // the task at once. A missing body, an unknown job mode or a thread that cannot be
  // created fails the task with an error line; it still ends with its closing line and
  // finished report. Before the body runs, every source with a recorded stamp (sourceStamp
  // in a cut job, each join source's in a join job) must still be the file the list read:
  // otherwise the task fails with kSourceChangedFormat, naming each such file, and writes
  // nothing. Each of leftOutSources is then logged as a deviation. Throws std::logic_error without
  // a job or when called twice.
  void Start();
  // Joins every thread of the task that is still joinable, main threads first (the main
  // thread joins its helpers before it ends). Called by the runner after the finished
  // report and before ReleaseBuffers; may block until the task's threads have ended. Never
  // call it from one of the task's own threads.
  void JoinThreads();
  // The end protocol has run (the finished report was posted, or posting it failed).
  bool BodyEnded() const { return bodyEnded_.load(std::memory_order_acquire); }
  // The main thread has ended, or was never started: JoinThreads will not block.
  bool ThreadsDone() const { return threadsDone_.load(std::memory_order_acquire); }

  // Frees the tag map and, in a join job, the join sources. Runs once; later calls do
  // nothing. Only when no thread of the task uses them any more.
  void ReleaseBuffers();

  // ---- Body side (the task's own threads) ----

  TaskState State() const { return state.load(std::memory_order_acquire); }
  bool IsRunning() const { return State() == TaskState::kRunning; }
  // state -> 3. Callers log the reason first.
  void Fail() { state.exchange(TaskState::kFailed, std::memory_order_acq_rel); }

  // Runs `work`, turning any exception into a level-2 log line ("%s %s" with the
  // description of a stream-layer error or any other exception, "%s Fatal error: out of
  // memory" for an allocation failure) and state 3. False when `work` threw.
  bool RunGuarded(const std::function<void()>& work);
  // Starts a helper thread of this task into `slot` (scanThread, convertThread,
  // encodeThread) at the job's priority, running `work` under RunGuarded. A thread still
  // in the slot is joined first. Call from the main thread (or from a helper that the main
  // thread joins before it starts another into the same slot); the main thread joins every
  // helper before it ends. Throws std::system_error when no thread can be created.
  void StartHelperThread(std::thread& slot, std::function<void()> work);

  // The end protocol; every body ends through it, or its main thread calls it after the
  // body returned. Only the first call acts: state 1 -> 2; when the task finished
  // normally, `beforeClosingLine` runs (a cue sheet writer, say; it may log warnings but
  // does not fail the task), then `okFormat` is logged at level 0 and a final progress
  // record with done set is posted; otherwise "%s Task status: ERROR." is logged at level
  // 2. Then the finished report.
  void EndBody(const char* okFormat, const std::function<void()>& beforeClosingLine = {});

  // Holds still (100 ms at a time) while the job is paused and the task runs. Returns
  // whether the task still runs.
  bool WaitWhilePaused();

  // Adds to processedSamples and processedSeconds and to the job's totals.
  void AddProcessed(std::int64_t samples, double seconds);
  // Posts a progress record (FormatProgressRecord) with the job clock's elapsed time.
  void ReportProgress(int counter, bool done);
  // samples / (outputChannels * outputSampleRate); 0 when either is 0.
  double SamplesToSeconds(std::int64_t samples) const;
  // The job clock, ms.
  std::int64_t NowMs() const;

  // Copies `length` bytes from `offset` of `input` to the current position of `output`,
  // buffer.size() bytes (kCopyBufferSize) at a time. Returns false on failure or
  // cancellation (state no longer 1 after a chunk). A write failure logs "%s File writing
  // errors, disk full?!"; a failed or short read (the source shrank meanwhile) logs
  // "%s Error reading file %s: ..." - both at level 2 with state 3.
  bool CopyRange(CTaskFile& input, CTaskFile& output, std::uint64_t offset, std::uint64_t length,
                 std::span<std::uint8_t> buffer);

  // Fills the 44-byte WAV header of the encoder's input stream: RIFF size dataBytes + 36
  // (modulo 2^32), outputChannels, outputSampleRate and, for 32-bit samples (wins when
  // both flags are set) or 16-bit samples, byte rate, block align and bits per sample;
  // with neither flag those three fields are left as they were.
  void BuildWaveHeader(std::array<std::uint8_t, 44>& header, std::uint32_t dataBytes, bool bits32,
                       bool bits16) const;

  // Writes the cue sheet of a joined output beside it (CueSheetPath(outputPath)), from
  // outputTags, joinSources and `silenceSeconds` of silence between sources. False when
  // the file cannot be written; the caller decides what to log.
  bool WriteCueSheet(double silenceSeconds) const;
  // The same with "JoiSilLen" of the job's settings.
  bool WriteCueSheet() const;

  // Posts a log line at `level`; the format's first "%s" is the time stamp (FormatLogLine).
  template <typename... Args>
  void LogLine(LogLevel level, const char* format, const Args&... args) {
    PostLogText(level, FormatLogLine(format, args...));
  }
  // A warning line that says how the output differs from a clean run's (junk left out, a
  // partial frame dropped, a source left out), naming the file and the position. It turns
  // the task's closing line into kWarningsStatusFormat.
  template <typename... Args>
  void LogDeviation(const char* format, const Args&... args) {
    deviations.fetch_add(1, std::memory_order_acq_rel);
    PostLogText(LogLevel::kWarning, FormatLogLine(format, args...));
  }
  bool HasDeviations() const { return deviations.load(std::memory_order_acquire) > 0; }
  // Posts the text of a cell of the task's row (kCellStatus, kCellSource, kCellOutput).
  void PostCell(int column, std::string text);
  // An output's name is taken and "FileExists" says stop: the row's Destination shows
  // `existing` (the file that stopped the task, not the name planned for it), the error line
  // "%s File already exists, force to stop: %s" names it, and the task fails.
  void StopOnExistingOutput(const std::string& existing);

 private:
  void RunMainThread(std::function<void(CConversionTask&)> body, const char* okFormat);
  void JoinHelperThreads();
  // False (the task failed, each changed source logged) when a source is not the file the
  // list read.
  bool SourcesUnchanged();
  // A resumed join whose output (and cue sheet, when one is asked for) an interrupted run
  // of the job finished, still intact: the task ends at once, keeping them. False when the
  // output is to be made.
  bool KeepFinishedJoin(const char* okFormat);
  void LogCurrentException(LogLevel level);
  void PostLogText(LogLevel level, std::string line);

  std::atomic<bool> started_{false};
  std::atomic<bool> bodyEnded_{false};
  std::atomic<bool> threadsDone_{true};
};

}  // namespace sundrel
