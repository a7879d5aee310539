// A stream over a file on disk, read through a window of positioned reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {

// Opens the file read-only; it is never written. The file's size is taken once when it
// is opened. Reads are served from two windows filled with pread: the head window holds
// the file's first 128 KiB for the stream's life (tags and the VBR frame are read there
// again and again: before a walk, after it, and between reads at the end of the file),
// and the moving window is refilled at the requested offset, or ending at the requested
// bytes when the caller walks backwards. A walk forwards refills 128 KiB (more when a
// larger request comes): small enough to stay in the processor's cache while the frames
// in it are parsed, which saves more than fewer reads would. A step backwards from
// elsewhere refills only kReverseSpan (a tag at the end of the file is small); a second
// one in a row refills the whole window. The windows of a closed stream are kept for the
// next stream opened on the same thread. The file is not mapped: a file cut short by
// another program while it is read gives CMPAEndOfFileException, not a signal.
class CMPAFileStream : public CMPAStream {
 public:
  // Throws CMPAException "open" (ErrOpenFile) or "fstat" (ErrReadFile) with the system's
  // error text.
  explicit CMPAFileStream(const std::string& fileName);
  ~CMPAFileStream() override;

  std::uint64_t GetSize() const override { return size_; }
  const std::uint8_t* ReadBytes(std::uint32_t count, std::uint64_t& offset, bool advance,
                                bool reverse = false) override;

  static constexpr std::uint32_t kWindowSize = 1u << 17;
  static constexpr std::uint32_t kReverseSpan = 1u << 14;

 private:
  struct Window {
    std::unique_ptr<std::uint8_t[]> buffer;
    std::uint32_t capacity = 0;
    std::uint64_t offset = 0;
    std::uint32_t length = 0;

    bool Holds(std::uint64_t at, std::uint32_t count) const {
      return at >= offset && at - offset <= length && length - (at - offset) >= count;
    }
  };

  void Refill(Window& window, std::uint64_t start, std::uint32_t length);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  Window head_;
  Window moving_;
  bool lastRefillReverse_ = false;
};

}  // namespace sundrel
