// The convert stage of the lossy join: one libsox chain per source, from sampleRing into
// convertedRing.
#include "engine/tasks/lossy_pipeline.h"
#include "engine/tasks/lossy_shared.h"

namespace sundrel {

namespace {

constexpr const char* kConvertErrorFormat = "%s An error occurred while processing audio data";
constexpr const char* kStatusError = "  Error";

// The chain's ends on the pipeline's rings. Both wait 1 ms at a time and give up as soon as the
// task stops running.
class RingPorts : public ISampleConverterPorts {
 public:
  explicit RingPorts(CLossyPipeline& pipeline) : pipeline_(pipeline), task_(pipeline.task) {}

  // Hands out samples once more than asked for are waiting, or once the decoder has
  // finished the source (then whatever is left, and 0 at the end).
  std::size_t Pull(std::int32_t* target, std::size_t count) override {
    SampleRing& ring = *pipeline_.sampleRing;
    while (task_.IsRunning()) {
      if (ring.Readable() > count || !pipeline_.decodingSource.load(std::memory_order_acquire))
        return ring.Read(target, count);
      PollPause();
    }
    return 0;
  }

  bool Push(const std::int32_t* samples, std::size_t count) override {
    SampleRing& ring = *pipeline_.convertedRing;
    while (task_.IsRunning()) {
      if (ring.FreeRoom() >= count)
        return ring.Write(samples, count) == count;
      PollPause();
    }
    return false;
  }

 private:
  CLossyPipeline& pipeline_;
  const CConversionTask& task_;
};

}  // namespace

bool ConvertTask(CLossyPipeline& pipeline, SampleFormat input) {
  CConversionTask& task = pipeline.task;
  pipeline.converting.store(true, std::memory_order_release);
  FlagLowerer done(pipeline.converting);
  bool result = false;
  try {
    RingPorts ports(pipeline);
    result = ConvertSamples(input, {task.outputSampleRate, task.outputChannels}, ports);
  } catch (...) {
    result = false;
  }
  if (!result) {
    task.LogLine(LogLevel::kError, kConvertErrorFormat);
    task.Fail();
  }
  if (task.State() == TaskState::kFailed)
    task.PostCell(kCellStatus, kStatusError);
  return result;
}

}  // namespace sundrel
