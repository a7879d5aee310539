// Random access to the bytes of an MPEG audio file (or of any byte source).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sundrel {

class CMPAStream {
 public:
  explicit CMPAStream(std::string fileName) : fileName_(std::move(fileName)) {}
  virtual ~CMPAStream() = default;
  CMPAStream(const CMPAStream&) = delete;
  CMPAStream& operator=(const CMPAStream&) = delete;

  virtual std::uint64_t GetSize() const = 0;

  // Returns a pointer to `count` bytes starting at `offset`; with `advance` the offset is
  // moved past them. `reverse` hints that the caller walks backwards. The pointer stays
  // valid until the next read on this stream. Throws CMPAEndOfFileException when fewer
  // than `count` bytes exist at `offset`, CMPAException on I/O errors.
  virtual const std::uint8_t* ReadBytes(std::uint32_t count, std::uint64_t& offset, bool advance,
                                        bool reverse = false) = 0;

  // 1 to 4 bytes composed into an unsigned value, least or most significant byte first.
  std::uint32_t ReadLittleEndian(std::uint32_t count, std::uint64_t& offset, bool advance = true);
  std::uint32_t ReadBigEndian(std::uint32_t count, std::uint64_t& offset, bool advance = true);

  const std::string& GetFilename() const { return fileName_; }

 private:
  std::string fileName_;
};

// A stream over bytes held in memory: parsers are tested and fuzzed on it.
class CMPAMemoryStream : public CMPAStream {
 public:
  CMPAMemoryStream(std::vector<std::uint8_t> bytes, std::string fileName = "memory")
      : CMPAStream(std::move(fileName)), bytes_(std::move(bytes)) {}

  std::uint64_t GetSize() const override { return bytes_.size(); }
  const std::uint8_t* ReadBytes(std::uint32_t count, std::uint64_t& offset, bool advance,
                                bool reverse = false) override;

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace sundrel
