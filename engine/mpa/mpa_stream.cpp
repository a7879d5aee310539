/*
 * Composes 1- to 4-byte unsigned integers from whatever ReadBytes returns, and serves in-memory
 * reads that throw end-of-file when bytes run short.
 */
#include "engine/mpa/mpa_stream.h"

#include <stdexcept>

#include "engine/mpa/mpa_exception.h"

namespace sundrel {

std::uint32_t CMPAStream::ReadLittleEndian(std::uint32_t count, std::uint64_t& offset,
                                           bool advance) {
  if (count < 1 || count > 4)
    throw std::invalid_argument("ReadLittleEndian: 1 to 4 bytes");
  const std::uint8_t* p = ReadBytes(count, offset, advance);
  std::uint32_t value = 0;
  // Walks from the last byte down, so the bytes 01 02 give 0x0201; four bytes at most fit in 32
  // bits.
  for (std::uint32_t i = count; i-- > 0;)
    value = (value << 8) | p[i];
  return value;
}

std::uint32_t CMPAStream::ReadBigEndian(std::uint32_t count, std::uint64_t& offset, bool advance) {
  if (count < 1 || count > 4)
    throw std::invalid_argument("ReadBigEndian: 1 to 4 bytes");
  const std::uint8_t* p = ReadBytes(count, offset, advance);
  std::uint32_t value = 0;
  // First byte most significant: 01 02 gives 0x0102.
  for (std::uint32_t i = 0; i < count; ++i)
    value = (value << 8) | p[i];
  return value;
}

const std::uint8_t* CMPAMemoryStream::ReadBytes(std::uint32_t count, std::uint64_t& offset,
                                                bool advance, bool /*reverse*/) {
  // Compares the remaining length rather than offset + count, so a huge offset or count cannot
  // wrap past the check.
  if (offset > bytes_.size() || bytes_.size() - offset < count)
    throw CMPAEndOfFileException(GetFilename());
  const std::uint8_t* p = bytes_.data() + offset;
  if (advance)
    offset += count;
  return p;
}

}  // namespace sundrel
