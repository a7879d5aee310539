/*
 * Implements the read side of TagLib's IOStream on a file descriptor the caller owns. The position
 * lives in position_, so seek and tell make no system calls, and readBlock uses pread at that
 * position and moves it on by the bytes actually read.
 */
#include "app/jobs/tag_read_stream.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace sundrel {

TagLib::ByteVector CTagReadStream::readBlock(unsigned long length) {
  // At or past the end, left is 0 and an empty block comes back.
  const std::int64_t left = std::max<std::int64_t>(length_ - position_, 0);
  // Capped at UINT32_MAX because the count is an unsigned int. For example, asking for 4096 bytes
  // with 1000 left reads 1000.
  const auto wanted = static_cast<unsigned int>(std::min<std::int64_t>(
      {static_cast<std::int64_t>(length), left, static_cast<std::int64_t>(UINT32_MAX)}));
  TagLib::ByteVector block(wanted, 0);
  unsigned int got = 0;
  while (got < wanted) {
    const ssize_t n = ::pread(fd_, block.data() + got, wanted - got, position_ + got);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;  // an error or a file cut short: what was read is all there is
    got += static_cast<unsigned int>(n);
  }
  block.resize(got);
  position_ += got;
  return block;
}

void CTagReadStream::seek(long offset, Position p) {
  std::int64_t base = 0;
  if (p == Current)
    base = position_;
  else if (p == End)
    base = length_;
  // A seek before the start clamps to 0. A seek past the end is allowed, and later reads then
  // return empty blocks.
  position_ = std::max<std::int64_t>(base + offset, 0);
}

}  // namespace sundrel
