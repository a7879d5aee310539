// Offsets past 4 GiB, on a stream that serves 4.5 GiB of frames without storing them.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/mpa/mpa_source.h"
#include "tests/support/mpa_frames.h"

namespace sundrel {
namespace {

constexpr std::uint64_t k4G = 1ull << 32;

// The same frame over and over, to a size of whole frames.
class RepeatingFrameStream : public CMPAStream {
 public:
  RepeatingFrameStream(std::vector<std::uint8_t> frame, std::uint64_t frames)
      : CMPAStream("repeating.mp3"), frame_(std::move(frame)), size_(frames * frame_.size()) {}

  std::uint64_t GetSize() const override { return size_; }

  const std::uint8_t* ReadBytes(std::uint32_t count, std::uint64_t& offset, bool advance,
                                bool /*reverse*/) override {
    if (offset > size_ || size_ - offset < count)
      throw CMPAEndOfFileException(GetFilename());
    buffer_.resize(count);
    for (std::uint32_t i = 0; i < count; ++i)
      buffer_[i] = frame_[(offset + i) % frame_.size()];
    if (advance)
      offset += count;
    return buffer_.data();
  }

 private:
  std::vector<std::uint8_t> frame_;
  std::uint64_t size_;
  std::vector<std::uint8_t> buffer_;
};

TEST(LargeStream, WalksAcrossTheFourGibibyteMarkAndFindsTheLastFrame) {
  const std::vector<std::uint8_t> frame = test::SilentFrame({});
  const std::uint64_t length = frame.size();
  const std::uint64_t frames = (k4G + k4G / 2) / length;
  CMPASource source(std::make_unique<RepeatingFrameStream>(frame, frames));
  ASSERT_EQ(source.GetAudioEnd(), frames * length);
  ASSERT_GT(source.GetAudioEnd(), k4G + k4G / 4);

  auto last = source.LocateFrame(FrameSearch::Last);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->offset, (frames - 1) * length);
  EXPECT_TRUE(last->isLast);
  auto previous = source.LocateFrame(FrameSearch::Previous, &*last);
  ASSERT_TRUE(previous);
  EXPECT_EQ(previous->offset, (frames - 2) * length);

  // From a few frames before the mark to a few after it, one frame at a time.
  const std::uint64_t before = k4G / length - 3;
  auto f = source.LocateFrame(FrameSearch::Resync, nullptr, before * length - 100);
  for (std::uint64_t i = before; i < before + 8; ++i) {
    ASSERT_TRUE(f);
    EXPECT_EQ(f->offset, i * length);
    f = source.LocateFrame(FrameSearch::Next, &*f);
  }
  const std::uint64_t straddling = k4G / length;  // the frame that holds byte 2^32
  f = source.LocateFrame(FrameSearch::Resync, nullptr, k4G);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->offset, (straddling + 1) * length);
  f = source.LocateFrame(FrameSearch::Previous, &*f);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->offset, straddling * length);
  EXPECT_LT(f->offset, k4G);
  EXPECT_GT(f->EndOffset(), k4G);
}

}  // namespace
}  // namespace sundrel
