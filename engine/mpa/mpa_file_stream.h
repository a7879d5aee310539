// A stream over a file on disk, read through a window of positioned reads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {

// Opens the file read-only; it is never written. The file's size is taken once when it
// is opened. Reads are served from a window refilled with pread at the requested offset,
// or ending at the requested bytes when the caller walks backwards. The window holds
// 128 KiB (more when a larger request comes): small enough to stay in the processor's
// cache while the frames in it are parsed, which saves more than fewer reads would. The
// window of a closed stream is kept for the next stream opened on the same thread. The
// file is not mapped: a file cut short by another program while it is read gives
// CMPAEndOfFileException, not a signal.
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

 private:
  void Refill(std::uint64_t start, std::uint32_t length);

  int fd_ = -1;
  std::uint64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> buffer_;
  std::uint32_t capacity_ = 0;
  std::uint64_t windowOffset_ = 0;
  std::uint32_t windowLength_ = 0;
};

}  // namespace sundrel
