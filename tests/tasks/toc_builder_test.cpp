// The Xing seek table of an output, built from its frames in bounded memory.
#include "engine/tasks/toc_builder.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace sundrel {
namespace {

// The table by its definition, from every frame's offset.
std::array<std::uint8_t, 100> ExactToc(const std::vector<std::uint32_t>& lengths) {
  std::vector<std::uint64_t> offsets;
  std::uint64_t total = 0;
  for (std::uint32_t length : lengths) {
    offsets.push_back(total);
    total += length;
  }
  std::array<std::uint8_t, 100> toc{};
  for (std::size_t i = 0; i < 100; ++i) {
    const std::uint64_t frame = i * offsets.size() / 100;
    toc[i] = static_cast<std::uint8_t>(std::min<std::uint64_t>(255, offsets[frame] * 256 / total));
  }
  return toc;
}

std::vector<std::uint32_t> VbrLengths(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  // Lengths of MPEG-1 Layer III frames from 32 to 320 kbit/s, in runs as a VBR encoder
  // writes them.
  std::uniform_int_distribution<std::uint32_t> length(104, 1044);
  std::uniform_int_distribution<int> run(1, 200);
  std::vector<std::uint32_t> lengths;
  while (lengths.size() < count) {
    const std::uint32_t l = length(random);
    for (int i = run(random); i > 0 && lengths.size() < count; --i)
      lengths.push_back(l + (i & 1));
  }
  return lengths;
}

TEST(TocBuilder, ExactWhileEveryFrameIsKept) {
  for (std::uint32_t count : {1u, 7u, 100u, 1000u, CTocBuilder::kSamples}) {
    SCOPED_TRACE(count);
    const std::vector<std::uint32_t> lengths = VbrLengths(count, static_cast<unsigned>(count));
    CTocBuilder builder;
    for (std::uint32_t length : lengths)
      builder.AddFrame(length);
    EXPECT_EQ(builder.Frames(), count);
    EXPECT_EQ(builder.Build(), ExactToc(lengths));
  }
}

TEST(TocBuilder, LongVariableOutputsStayWithinOneOfTheExactTable) {
  for (std::size_t count :
       {std::size_t{CTocBuilder::kSamples} + 1, std::size_t{50000}, std::size_t{400000}}) {
    SCOPED_TRACE(count);
    const std::vector<std::uint32_t> lengths = VbrLengths(count, 7);
    CTocBuilder builder;
    for (std::uint32_t length : lengths)
      builder.AddFrame(length);
    const auto exact = ExactToc(lengths);
    const auto built = builder.Build();
    for (std::size_t i = 0; i < 100; ++i)
      EXPECT_LE(std::abs(int{built[i]} - int{exact[i]}), 1) << "entry " << i;
  }
}

TEST(TocBuilder, RunsAndSpansMatchFrameByFrameFeeding) {
  // A section, a run of silent frames, damage skipped, a section fed as a span of equal
  // frames: the same table as feeding every frame.
  std::vector<std::uint32_t> lengths = VbrLengths(3000, 3);
  CTocBuilder byFrame;
  CTocBuilder byRun;
  for (std::uint32_t length : lengths) {
    byFrame.AddFrame(length);
    byRun.AddFrame(length);
  }
  for (int i = 0; i < 77; ++i)
    byFrame.AddFrame(104);
  byRun.AddFrames(77, 104);
  for (int i = 0; i < 5000; ++i)
    byFrame.AddFrame(417);
  byRun.AddSpan(5000, 5000 * 417);
  EXPECT_EQ(byRun.Frames(), byFrame.Frames());
  EXPECT_EQ(byRun.Bytes(), byFrame.Bytes());
  EXPECT_EQ(byRun.Build(), byFrame.Build());
  for (std::uint64_t index : {0ull, 2999ull, 3000ull, 3076ull, 3077ull, 8076ull})
    EXPECT_EQ(byRun.OffsetOfFrame(index), byFrame.OffsetOfFrame(index)) << index;
  EXPECT_EQ(byRun.OffsetOfFrame(byRun.Frames()), byRun.Bytes());

  // Bytes between frames move the offsets of the frames after them.
  CTocBuilder skipped;
  skipped.AddFrame(100);
  skipped.Skip(50);
  skipped.AddFrame(100);
  EXPECT_EQ(skipped.OffsetOfFrame(1), 150u);
  EXPECT_EQ(skipped.Bytes(), 250u);
}

TEST(TocBuilder, EmptyAndConstantOutputs) {
  EXPECT_EQ(CTocBuilder().Build(), (std::array<std::uint8_t, 100>{}));
  CTocBuilder constant;
  constant.AddFrames(1000000, 418);
  const auto toc = constant.Build();
  for (std::size_t i = 0; i < 100; ++i)
    EXPECT_EQ(toc[i], i * 256 / 100) << i;
}

}  // namespace
}  // namespace sundrel
