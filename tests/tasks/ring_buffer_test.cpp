/*
 * Checks RingBuffer's counting and filling rules. Write stores at most the free room and returns
 * how much it took. Read returns how many elements came out and fills the rest of the destination
 * with zeros, or nulls for pointers. The indexes wrap around the end of storage, and with several
 * readers each reader sees every element while the slowest one sets the free room. A producer
 * thread and a consumer thread keep every sample in order.
 */
#include "engine/tasks/ring_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

namespace sundrel {
namespace {

TEST(RingBuffer, HoldsExactlyItsCapacityAndZeroFillsShortReads) {
  RingBuffer<std::int32_t> ring(4);
  const std::int32_t in[5] = {1, 2, 3, 4, 5};
  EXPECT_EQ(ring.FreeRoom(), 4u);
  EXPECT_EQ(ring.Write(in, 5), 4u);  // the fifth is refused
  EXPECT_EQ(ring.FreeRoom(), 0u);
  EXPECT_EQ(ring.Write(in + 4, 1), 0u);
  EXPECT_EQ(ring.Readable(), 4u);

  std::int32_t out[6] = {-1, -1, -1, -1, -1, -1};
  EXPECT_EQ(ring.Read(out, 6), 4u);
  // Four elements come out and the two slots past them, which held -1, are overwritten with 0.
  EXPECT_EQ(std::vector<std::int32_t>(out, out + 6), (std::vector<std::int32_t>{1, 2, 3, 4, 0, 0}));
  EXPECT_EQ(ring.Readable(), 0u);
  EXPECT_EQ(ring.FreeRoom(), 4u);
  // Reading an empty ring zero-fills everything.
  EXPECT_EQ(ring.Read(out, 2), 0u);
  EXPECT_EQ(out[0], 0);
  EXPECT_EQ(out[1], 0);
}

TEST(RingBuffer, WrapsAroundTheEndOfItsStorage) {
  RingBuffer<std::int32_t> ring(4);  // 5 slots
  std::int32_t next = 0, expected = 0;
  // Uneven write and read sizes move the indexes across the storage end many times.
  for (int round = 0; round < 50; ++round) {
    std::vector<std::int32_t> in(1 + round % 4);
    for (auto& v : in)
      v = next++;
    const std::size_t written = ring.Write(in.data(), in.size());
    // Rewinds next by the count Write refused, so those values are offered again next round and
    // the written sequence stays gapless. For example, if 4 are offered and 2 taken, next drops by
    // 2.
    next -= static_cast<std::int32_t>(in.size() - written);
    std::vector<std::int32_t> out(1 + round % 3);
    const std::size_t read = ring.Read(out.data(), out.size());
    for (std::size_t i = 0; i < read; ++i)
      ASSERT_EQ(out[i], expected++) << "round " << round;
    // With one reader, unread plus free always equals the capacity of 4, whatever the wrap
    // position.
    ASSERT_EQ(ring.Readable() + ring.FreeRoom(), 4u);
  }
  // Reset empties the ring so that all of its capacity is free again.
  ring.Reset();
  EXPECT_EQ(ring.Readable(), 0u);
  EXPECT_EQ(ring.FreeRoom(), 4u);
}

TEST(RingBuffer, EveryReaderSeesEveryElementAndTheSlowestLimitsRoom) {
  RingBuffer<float, 2> ring(3);
  const float in[3] = {0.5f, 1.5f, 2.5f};
  EXPECT_EQ(ring.Write(in, 3), 3u);
  float out[3];
  EXPECT_EQ(ring.Read(out, 3, 0), 3u);
  EXPECT_EQ(ring.Readable(0), 0u);
  EXPECT_EQ(ring.Readable(1), 3u);
  EXPECT_EQ(ring.FreeRoom(), 0u);  // reader 1 has not read yet
  EXPECT_EQ(ring.Read(out, 2, 1), 2u);
  EXPECT_EQ(out[1], 1.5f);
  // Reader 1 still has one element unread, so the room is capacity 3 minus 1, which is 2.
  EXPECT_EQ(ring.FreeRoom(), 2u);
}

TEST(RingBuffer, PointerRingsFillShortReadsWithNull) {
  int a = 0;
  RingBuffer<int*> queue(2);
  int* in[1] = {&a};
  queue.Write(in, 1);
  int* out[2] = {&a, &a};
  EXPECT_EQ(queue.Read(out, 2), 1u);
  EXPECT_EQ(out[0], &a);
  // The slot past the one element is set to nullptr even though it held &a before.
  EXPECT_EQ(out[1], nullptr);
}

// One producer and one consumer on separate threads, odd block sizes, a small ring: every
// sample arrives once and in order (ThreadSanitizer watches the publication).
TEST(RingBuffer, ProducerAndConsumerThreadsKeepOrder) {
  constexpr std::int32_t kTotal = 1000000;
  RingBuffer<std::int32_t> ring(1021);
  std::thread producer([&] {
    std::vector<std::int32_t> block(97);
    std::int32_t next = 0;
    while (next < kTotal) {
      std::size_t n = 0;
      // The last block is cut short so no value reaches kTotal.
      for (; n < block.size() && next + std::int32_t(n) < kTotal; ++n)
        block[n] = next + std::int32_t(n);
      std::size_t done = 0;
      while (done < n) {
        // Write may take only part of the block, so the rest is offered again until all n are in.
        done += ring.Write(block.data() + done, n - done);
        if (done < n)
          std::this_thread::yield();
      }
      next += std::int32_t(n);
    }
  });
  std::vector<std::int32_t> block(131);
  std::int32_t expected = 0;
  bool inOrder = true;
  // The loop ends once kTotal elements have been counted, so a lost or repeated sample shows up as
  // a false inOrder, not a hang.
  while (expected < kTotal) {
    const std::size_t got = ring.Read(block.data(), block.size());
    for (std::size_t i = 0; i < got; ++i)
      inOrder = inOrder && block[i] == expected++;
    // Slots past got must be zero-filled even while the producer is still writing.
    for (std::size_t i = got; i < block.size(); ++i)
      inOrder = inOrder && block[i] == 0;
    if (got == 0)
      std::this_thread::yield();
  }
  producer.join();
  EXPECT_TRUE(inOrder) << "near sample " << expected;
  EXPECT_EQ(expected, kTotal);
  EXPECT_EQ(ring.Readable(), 0u);
}

}  // namespace
}  // namespace sundrel
