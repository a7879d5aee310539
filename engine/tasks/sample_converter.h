// Sample-rate and channel-count conversion of interleaved signed 32-bit samples, through a
// libsox effects chain: "input" -> "channels" (when the count changes) -> "rate" (when the
// rate changes) -> "output". The chain's two ends are the program's own effect handlers,
// which pull samples from and push them to the caller's ports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace sundrel {

// Loads and initialises libsox once per process, at the first call (SoxLibrary); later calls
// return at once. Thread-safe. libsox is never shut down while the process runs: tasks may
// still flow chains.
bool EnsureSoxInitialized();

struct SampleFormat {
  int sampleRate = 0;  // Hz
  int channels = 0;    // 1 or 2
};

// Where the converter takes its input and leaves its output. Both are called on the thread
// that runs ConvertSamples.
class ISampleConverterPorts {
 public:
  virtual ~ISampleConverterPorts() = default;
  // Fills target with up to `count` input samples (`count` is a multiple of the input's
  // channel count) and returns how many it gave; 0 ends the input.
  virtual std::size_t Pull(std::int32_t* target, std::size_t count) = 0;
  // Takes `count` converted samples; false stops the chain.
  virtual bool Push(const std::int32_t* samples, std::size_t count) = 0;
};

// Builds the chain from `input` to `output` and flows it until the input ends or the
// output stops it, then deletes it. Returns false, with a reason in *error when given, if
// the chain could not be built (an unsupported rate or channel count, libsox refusing).
bool ConvertSamples(SampleFormat input, SampleFormat output, ISampleConverterPorts& ports,
                    std::string* error = nullptr);

}  // namespace sundrel
