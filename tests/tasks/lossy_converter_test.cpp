// The libsox chain between the program's own input and output handlers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numeric>
#include <vector>

#include "engine/tasks/sample_converter.h"

namespace sundrel {
namespace {

// Serves a vector in pieces and collects what comes out.
class VectorPorts : public ISampleConverterPorts {
 public:
  // Takes the vector by value and moves it in.
  explicit VectorPorts(std::vector<std::int32_t> input) : input_(std::move(input)) {}
  // Copies up to count samples from the read position and returns fewer near the end, then 0 once
  // the vector is used up. pulls and maxPull let tests check that requests come in whole input
  // frames and that a refused format reads nothing.
  std::size_t Pull(std::int32_t* target, std::size_t count) override {
    ++pulls;
    maxPull = std::max(maxPull, count);
    // next_ never passes input_.size(), so the subtraction cannot wrap.
    const std::size_t n = std::min(count, input_.size() - next_);
    std::copy_n(input_.begin() + static_cast<long>(next_), n, target);
    next_ += n;
    return n;
  }
  // Returns false once output has reached pushLimit, and 0 means no limit. With a limit of 20000,
  // the push that brings the total to 20000 or more is refused.
  bool Push(const std::int32_t* samples, std::size_t count) override {
    output.insert(output.end(), samples, samples + count);
    return pushLimit == 0 || output.size() < pushLimit;
  }
  std::vector<std::int32_t> output;
  std::size_t pulls = 0;
  std::size_t maxPull = 0;
  std::size_t pushLimit = 0;  // stop the chain once this many samples came out

 private:
  std::vector<std::int32_t> input_;
  std::size_t next_ = 0;
};

// `seconds` of a 1 kHz sine at `rate`, the same on every channel.
std::vector<std::int32_t> Sine(int rate, int channels, double seconds, double amplitude = 0.5) {
  // Truncated. For example, 48000 Hz for 2.0 s gives 96000 frames, which is 192000 interleaved
  // samples for stereo.
  const auto frames = static_cast<std::size_t>(rate * seconds);
  std::vector<std::int32_t> samples(frames * static_cast<std::size_t>(channels));
  for (std::size_t i = 0; i < frames; ++i) {
    // Half of full scale by default, written to every channel of the frame.
    const auto value = static_cast<std::int32_t>(amplitude * 2147483647.0 *
                                                 std::sin(2 * M_PI * 1000.0 * double(i) / rate));
    for (int c = 0; c < channels; ++c)
      samples[i * static_cast<std::size_t>(channels) + static_cast<std::size_t>(c)] = value;
  }
  return samples;
}

// Root mean square of every step-th sample from from + offset onward. With step equal to the
// channel count and offset equal to a channel index, it measures one channel of interleaved data.
// An empty selection gives 0.
double Rms(const std::vector<std::int32_t>& s, std::size_t from, std::size_t step,
           std::size_t offset) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = from + offset; i < s.size(); i += step, ++n)
    sum += double(s[i]) * double(s[i]);
  return n ? std::sqrt(sum / double(n)) : 0;
}

struct FormatCase {
  SampleFormat in, out;
};

class ConvertSamplesFormats : public ::testing::TestWithParam<FormatCase> {};

TEST_P(ConvertSamplesFormats, LengthAndLevelFollowTheFormatChange) {
  const auto [in, out] = GetParam();
  VectorPorts ports(Sine(in.sampleRate, in.channels, 2.0));
  std::string error;
  ASSERT_TRUE(ConvertSamples(in, out, ports, &error)) << error;

  // The duration of 2 s is kept, so 48000 → 44100 should give about 88200 frames. Rounding in the
  // rate change is allowed two frames.
  const double expectedFrames = 2.0 * out.sampleRate;
  const double frames = double(ports.output.size()) / out.channels;
  // Output comes in whole frames only.
  EXPECT_EQ(ports.output.size() % static_cast<std::size_t>(out.channels), 0u);
  EXPECT_NEAR(frames, expectedFrames, 2.0) << "the rate effect keeps the duration";
  // Every pull asks for whole input frames.
  EXPECT_EQ(ports.maxPull % static_cast<std::size_t>(in.channels), 0u);
  // Every output channel carries the sine at its level (0.5 full scale -> RMS 0.354).
  const std::size_t settle = static_cast<std::size_t>(out.sampleRate / 10) * out.channels;
  // A sine of amplitude A has RMS A/√2, so 0.5 gives 0.354, within 0.01 of full scale. This holds
  // on each channel even after mixing identical channels down or up.
  for (int c = 0; c < out.channels; ++c)
    EXPECT_NEAR(Rms(ports.output, settle, static_cast<std::size_t>(out.channels), c) / 2147483647.0,
                0.5 / std::sqrt(2.0), 0.01)
        << "channel " << c;
}

// Cases: rate down, rate up, stereo to mono, mono to stereo, both changes at once, and the same
// format.
INSTANTIATE_TEST_SUITE_P(
    RateAndChannels, ConvertSamplesFormats,
    ::testing::Values(FormatCase{{48000, 2}, {44100, 2}}, FormatCase{{22050, 1}, {44100, 1}},
                      FormatCase{{44100, 2}, {44100, 1}}, FormatCase{{44100, 1}, {44100, 2}},
                      FormatCase{{48000, 1}, {44100, 2}}, FormatCase{{32000, 2}, {48000, 1}},
                      FormatCase{{44100, 2}, {44100, 2}}));

// 100001 stereo frames counting up from -100000. Every value is distinct, so any dropped, moved or
// altered sample shows.
TEST(ConvertSamples, SameFormatPassesSamplesThroughUnchanged) {
  std::vector<std::int32_t> input(100001 * 2);
  std::iota(input.begin(), input.end(), -100000);
  VectorPorts ports(input);
  ASSERT_TRUE(ConvertSamples({44100, 2}, {44100, 2}, ports));
  EXPECT_EQ(ports.output, input);
}

// 5 s at 48 kHz stereo is 480000 input samples. Output is cut off after 20000, and the result must
// stay under 48000 while ConvertSamples still reports success.
TEST(ConvertSamples, OutputThatStopsEndsTheChain) {
  VectorPorts ports(Sine(48000, 2, 5.0));
  ports.pushLimit = 20000;
  ASSERT_TRUE(ConvertSamples({48000, 2}, {44100, 2}, ports));
  EXPECT_LT(ports.output.size(), 48000u) << "the chain stopped soon after the output refused";
}

// Three output channels and a zero input rate are both refused. pulls staying 0 shows the check
// runs before any input is read.
TEST(ConvertSamples, RefusesFormatsItCannotProduce) {
  VectorPorts ports({});
  std::string error;
  EXPECT_FALSE(ConvertSamples({44100, 2}, {44100, 3}, ports, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(ConvertSamples({0, 2}, {44100, 2}, ports));
  EXPECT_EQ(ports.pulls, 0u);
}

}  // namespace
}  // namespace sundrel
