/*
 * Converts signed 32-bit samples between sample rates, and between mono and stereo, with a libsox
 * effects chain. ConvertSamples builds the chain as the input effect, then a channels effect and a
 * rate effect where the formats differ, then the output effect. The input effect's drain pulls
 * samples from the caller's ports, and the output effect's flow pushes the converted ones back.
 * Both end effects hold a copy of the same HandlerData, so they reach one ports object. Chain
 * deletes the chain on every return.
 */
#include "engine/tasks/sample_converter.h"

#include <cstdlib>

#include "engine/tasks/sox_library.h"

namespace sundrel {

namespace {

// The private data of both handlers: the caller's ports.
struct HandlerData {
  // Points at the caller's ports, which are used only while ConvertSamples runs the flow.
  ISampleConverterPorts* ports;
};

ISampleConverterPorts& PortsOf(sox_effect_t* effect) {
  return *static_cast<HandlerData*>(effect->priv)->ports;
}

// The first effect of the chain has no input: libsox asks its drain for samples.
int InputDrain(sox_effect_t* effect, sox_sample_t* obuf, size_t* osamp) {
  const size_t channels = effect->out_signal.channels ? effect->out_signal.channels : 1;
  // Asks only for whole sample frames: 1023 wanted in stereo becomes 1022. A request smaller than
  // one frame gives 0 and ends the input.
  const size_t wanted = *osamp - *osamp % channels;
  *osamp = wanted ? PortsOf(effect).Pull(obuf, wanted) : 0;
  // Zero samples pulled means the input has ended, and SOX_EOF tells libsox to stop draining.
  return *osamp ? SOX_SUCCESS : SOX_EOF;
}

// The last effect consumes everything it is given and produces nothing.
int OutputFlow(sox_effect_t* effect, const sox_sample_t* ibuf, sox_sample_t* /*obuf*/,
               size_t* isamp, size_t* osamp) {
  *osamp = 0;
  // A refused push stops the flow with SOX_EOF.
  if (*isamp && !PortsOf(effect).Push(ibuf, *isamp))
    return SOX_EOF;
  return SOX_SUCCESS;
}

const sox_effect_handler_t* InputHandler() {
  // The fields follow libsox order: name, usage, flags, getopts, start, flow, drain, stop, kill
  // and private size. SOX_EFF_MCHAN lets the effect see all channels interleaved in one call, and
  // the private size makes libsox allocate a HandlerData for each effect.
  static const sox_effect_handler_t handler = {
      "input", nullptr,    SOX_EFF_MCHAN, nullptr, nullptr,
      nullptr, InputDrain, nullptr,       nullptr, sizeof(HandlerData)};
  return &handler;
}

const sox_effect_handler_t* OutputHandler() {
  static const sox_effect_handler_t handler = {
      "output",   nullptr, SOX_EFF_MCHAN, nullptr, nullptr,
      OutputFlow, nullptr, nullptr,       nullptr, sizeof(HandlerData)};
  return &handler;
}

sox_encodinginfo_t Signed32Encoding(const SoxFunctions& sox) {
  sox_encodinginfo_t encoding{};
  // The defaults are set first, then the fields that matter: both ends of the chain carry 32-bit
  // two's-complement samples, libsox's own sample type.
  sox.initEncodingInfo(&encoding);
  encoding.encoding = SOX_ENCODING_SIGN2;
  encoding.bits_per_sample = 32;
  return encoding;
}

sox_signalinfo_t SignalOf(SampleFormat format) {
  sox_signalinfo_t signal{};
  signal.rate = format.sampleRate;
  signal.channels = static_cast<unsigned>(format.channels);
  signal.precision = 32;
  // The length is unknown because the samples arrive from Pull while the flow runs.
  signal.length = SOX_UNKNOWN_LEN;
  signal.mult = nullptr;
  return signal;
}

void SetError(std::string* error, std::string text) {
  if (error)
    *error = std::move(text);
}

// Owns an effects chain until it is deleted.
class Chain {
 public:
  Chain(const SoxFunctions& sox, const sox_encodinginfo_t* in, const sox_encodinginfo_t* out)
      : sox_(sox), chain_(sox.createEffectsChain(in, out)) {}
  ~Chain() {
    if (chain_)
      sox_.deleteEffectsChain(chain_);
  }
  Chain(const Chain&) = delete;
  Chain& operator=(const Chain&) = delete;
  sox_effects_chain_t* get() const { return chain_; }

  // Adds an effect made from `handler`, with an optional single option, or with the ports
  // as its private data; *signal becomes the effect's output signal.
  bool Add(const sox_effect_handler_t* handler, const char* option, HandlerData* data,
           sox_signalinfo_t* signal, const sox_signalinfo_t& target) {
    if (!handler)
      return false;
    sox_effect_t* effect = sox_.createEffect(handler);
    if (!effect)
      return false;
    if (data)
      *static_cast<HandlerData*>(effect->priv) = *data;
    if (option) {
      char* args[] = {const_cast<char*>(option)};
      if (sox_.effectOptions(effect, 1, args) != SOX_SUCCESS) {
        sox_.deleteEffect(effect);
        return false;
      }
    }
    // When adding fails, the effect is deleted here because the chain did not take it.
    if (sox_.addEffect(chain_, effect, signal, &target) != SOX_SUCCESS) {
      sox_.deleteEffect(effect);
      return false;
    }
    // The chain holds its own copy of the effect (and took over its private data).
    std::free(effect);
    return true;
  }

 private:
  const SoxFunctions& sox_;
  sox_effects_chain_t* chain_;
};

bool ValidFormat(SampleFormat f) {
  // Only mono and stereo at a positive rate are accepted.
  return f.sampleRate > 0 && f.channels >= 1 && f.channels <= 2;
}

}  // namespace

bool EnsureSoxInitialized() {
  return SoxLibrary() != nullptr;
}

bool ConvertSamples(SampleFormat input, SampleFormat output, ISampleConverterPorts& ports,
                    std::string* error) {
  if (!ValidFormat(input) || !ValidFormat(output)) {
    SetError(error, "unsupported sample format");
    return false;
  }
  const SoxFunctions* sox = SoxLibrary();
  if (sox == nullptr) {
    SetError(error, "libsox could not be initialised");
    return false;
  }
  const sox_encodinginfo_t encoding = Signed32Encoding(*sox);
  Chain chain(*sox, &encoding, &encoding);
  if (!chain.get()) {
    SetError(error, "no effects chain");
    return false;
  }

  HandlerData data{&ports};
  const sox_signalinfo_t source = SignalOf(input);
  const sox_signalinfo_t target = SignalOf(output);
  sox_signalinfo_t signal = source;

  // The input effect is added against the source signal itself, so it changes nothing.
  if (!chain.Add(InputHandler(), nullptr, &data, &signal, source)) {
    SetError(error, "cannot add the input effect");
    return false;
  }
  // Each conversion is added only where the formats differ. With the same rate and channels, the
  // chain is just input and output and copies samples straight through.
  if (output.channels != input.channels) {
    const std::string count = std::to_string(output.channels);
    if (!chain.Add(sox->findEffect("channels"), count.c_str(), nullptr, &signal, target)) {
      SetError(error, "cannot add the channels effect");
      return false;
    }
  }
  if (output.sampleRate != input.sampleRate) {
    const std::string rate = std::to_string(output.sampleRate);
    if (!chain.Add(sox->findEffect("rate"), rate.c_str(), nullptr, &signal, target)) {
      SetError(error, "cannot add the rate effect");
      return false;
    }
  }
  if (!chain.Add(OutputHandler(), nullptr, &data, &signal, target)) {
    SetError(error, "cannot add the output effect");
    return false;
  }
  // The signal left after the last effect must match the requested format; otherwise Push would
  // receive samples in a different format.
  if (signal.channels != static_cast<unsigned>(output.channels) ||
      signal.rate != output.sampleRate) {
    SetError(error, "the chain does not produce the output format");
    return false;
  }
  sox->flowEffects(chain.get(), nullptr, nullptr);
  return true;
}

}  // namespace sundrel
