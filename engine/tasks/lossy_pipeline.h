// The lossy join: the sources are decoded, converted to the output's rate and channel
// count when they differ, and re-encoded by the external LAME encoder into one output.
//
// Three stages pass interleaved signed 32-bit samples through the pipeline's rings:
//   DecodeTask  (the task's main thread, decodeThread): libmpg123, source after source,
//               into sampleRing, with "JoiSilLen" seconds of silence between sources;
//   ConvertTask (convertThread, one run per source, only when the pipeline converts): a
//               libsox chain from sampleRing into convertedRing;
//   EncodeTask  (encodeThread): settles the output file and feeds encoderInput to the
//               encoder (EncodeOne, encoder_bridge.h).
// Converter runs of consecutive sources never overlap: the decoder waits for one to end
// before it starts the next.
//
// The end of the task (closing log line, cue sheet, finished report) comes from the main
// thread once every stage has ended, so it is always the task's last report, whichever
// stage stopped first (a stage that fails or is cancelled only sets state 3).
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "engine/tasks/conversion_task.h"
#include "engine/tasks/output_files.h"
#include "engine/tasks/ring_buffer.h"
#include "engine/tasks/sample_converter.h"

namespace sundrel {

// Capacity of sampleRing and convertedRing, in samples.
inline constexpr std::size_t kLossyRingCapacity = 1048575;

// The working state of one lossy join while it runs: the rings between the stages, the
// flags by which each stage tells the others it still produces, and the source being
// decoded. Made on the task's main thread by the body and freed when the body ends; the
// helper stages only use it between their start and the main thread's join of them, and
// it joins them before it goes. The task's record is read (formats, sources, output,
// settings) and written only where it keeps the task's results (outputPath once renamed,
// the sources' decoded lengths, writtenFiles, progress, state).
class CLossyPipeline {
 public:
  explicit CLossyPipeline(CConversionTask& task) : task(task) {}
  // Joins any helper stage still running, so that none outlives the rings (Run joins them
  // itself; this covers a throw out of Run).
  ~CLossyPipeline();
  CLossyPipeline(const CLossyPipeline&) = delete;
  CLossyPipeline& operator=(const CLossyPipeline&) = delete;

  // The whole body: decodes, joins the helper stages, removes a partial output of a
  // failed or cancelled task, and ends the task through EndBody (with the cue sheet).
  // Main thread.
  void Run();

  CConversionTask& task;
  // The converter stage runs: the builder asked for it, or a source's format differs
  // from the output's. Set by DecodeTask before any helper starts.
  bool converts = false;
  std::unique_ptr<SampleRing> sampleRing;     // decoded samples
  std::unique_ptr<SampleRing> convertedRing;  // samples after the converter
  SampleRing* encoderInput = nullptr;         // convertedRing or sampleRing
  // Stages running. The encoder ends once neither producer (decoding, converting) runs
  // and its ring is empty; the converter ends a source once decodingSource is down.
  std::atomic<bool> decoding{false};
  std::atomic<bool> encoding{false};
  std::atomic<bool> converting{false};
  std::atomic<bool> decodingSource{false};
  // The source being decoded (one of the task's joinSources). Main thread only.
  CFileToBeJoin source;
  // The output, written by the encoder under its temporary name: set by the encode stage
  // before the encoder starts, published or removed by Run once every stage has ended.
  std::optional<COutputCreation> output;
};

// The task body of a lossy join (TaskBodies::lossyDecode): CLossyPipeline(task).Run().
// Main thread.
void RunLossyJoin(CConversionTask& task);

// Sets the pipeline up, starts the encode stage, decodes every source. True when decoding
// ended normally. Main thread.
bool DecodeTask(CLossyPipeline& pipeline);

// Decodes pipeline.source (its path, rate, channels and section) into sampleRing,
// followed by silence unless `last`. Adds the source's samples put into the ring (silence
// not included) to *written when given. True on success. Main thread.
bool DecodeSource(CLossyPipeline& pipeline, bool last, std::uint64_t* written = nullptr);

// Converts one source, of format `input`, from sampleRing into convertedRing until the
// decoder has finished that source. True when the chain ran. convertThread.
bool ConvertTask(CLossyPipeline& pipeline, SampleFormat input);

// Settles the output file under the "FileExists" rule and encodes encoderInput into it.
// True when the output was encoded. encodeThread.
bool EncodeTask(CLossyPipeline& pipeline);

}  // namespace sundrel
