// A fixed-capacity ring through which the threads of one task pass elements (32-bit
// samples, floats, task pointers) without a lock.
//
// One producer thread calls Write; each reader index belongs to one consumer thread, which
// alone calls Read with it. Every reader sees every element (with several readers the ring
// broadcasts). The producer publishes the write index after the elements it covers
// (release), a consumer publishes its read index after it has copied the elements out
// (release), and each side loads the other's index with acquire, so neither ever sees a
// slot that the other is still using. FreeRoom and Readable may be called from any thread;
// Reset only while no producer or consumer is active.
#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <stdexcept>

namespace sundrel {

template <typename T, std::size_t Readers = 1>
class RingBuffer {
  static_assert(Readers >= 1, "a ring needs a reader");

 public:
  // Storage for capacity + 1 elements, so that a full ring holds exactly `capacity`.
  explicit RingBuffer(std::size_t capacity)
      : size_(StorageSize(capacity)), storage_(new T[size_]()) {}
  RingBuffer(const RingBuffer&) = delete;
  RingBuffer& operator=(const RingBuffer&) = delete;

  std::size_t Capacity() const { return size_ - 1; }

  // Copies min(count, FreeRoom()) elements in, wrapping at the end of the storage, and
  // returns how many it copied. Producer only.
  std::size_t Write(const T* source, std::size_t count) {
    const std::size_t w = write_.load(std::memory_order_relaxed);
    const std::size_t n = std::min(count, FreeRoomFrom(w));
    const std::size_t first = std::min(n, size_ - w);
    std::copy_n(source, first, storage_.get() + w);
    std::copy_n(source + first, n - first, storage_.get());
    write_.store((w + n) % size_, std::memory_order_release);
    return n;
  }

  // Copies min(count, Readable(reader)) elements out, wrapping, and returns how many it
  // copied; when fewer than `count` were there, the rest of `target` is filled with zero
  // elements. The consumer of `reader` only.
  std::size_t Read(T* target, std::size_t count, std::size_t reader = 0) {
    std::atomic<std::size_t>& index = read_.at(reader);
    const std::size_t r = index.load(std::memory_order_relaxed);
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t n = std::min(count, (w + size_ - r) % size_);
    const std::size_t first = std::min(n, size_ - r);
    std::copy_n(storage_.get() + r, first, target);
    std::copy_n(storage_.get(), n - first, target + first);
    index.store((r + n) % size_, std::memory_order_release);
    std::fill(target + n, target + count, T{});
    return n;
  }

  // Elements waiting for `reader`.
  std::size_t Readable(std::size_t reader = 0) const {
    const std::size_t w = write_.load(std::memory_order_acquire);
    const std::size_t r = read_.at(reader).load(std::memory_order_acquire);
    return (w + size_ - r) % size_;
  }

  // Elements that can be written now: the room left before the slowest reader.
  std::size_t FreeRoom() const { return FreeRoomFrom(write_.load(std::memory_order_acquire)); }

  // Empties the ring: every index back to 0.
  void Reset() {
    write_.store(0, std::memory_order_release);
    for (auto& r : read_)
      r.store(0, std::memory_order_release);
  }

 private:
  static std::size_t StorageSize(std::size_t capacity) {
    if (capacity >= std::numeric_limits<std::size_t>::max() / sizeof(T))
      throw std::length_error("ring capacity too large");
    return capacity + 1;
  }

  std::size_t FreeRoomFrom(std::size_t w) const {
    std::size_t room = size_;
    for (const auto& index : read_) {
      const std::size_t r = index.load(std::memory_order_acquire);
      room = std::min(room, (r + size_ - w - 1) % size_);
    }
    return room;
  }

  const std::size_t size_;
  std::unique_ptr<T[]> storage_;
  std::atomic<std::size_t> write_{0};
  std::array<std::atomic<std::size_t>, Readers> read_{};
};

// Interleaved signed 32-bit samples between two stages of a task.
using SampleRing = RingBuffer<std::int32_t>;

}  // namespace sundrel
