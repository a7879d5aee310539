/*
 * Finds the TLEN frame of an ID3v2.3 or 2.4 tag at the start of a file and overwrites its digits
 * in place. FindPlayLengthText reads the 10-byte tag header and then the tag body with pread. It
 * walks the frames until it reaches the padding or the TLEN frame, and reports where the frame's
 * text starts and how many bytes it spans. Both public functions then write the milliseconds,
 * zero-padded to that width, with pwrite at that offset, so nothing else in the file moves. Each
 * call opens the file once, and Descriptor closes it on every return.
 */
#include "engine/tasks/play_length_patch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace sundrel {

namespace {

// The tag header and each v2.3/2.4 frame header are both 10 bytes; a frame header is a 4-byte ID,
// a 4-byte size and 2 flag bytes.
constexpr std::size_t kHeaderBytes = 10;
constexpr std::size_t kFrameHeaderBytes = 10;
// The encoder's own tag is small; the frame is looked for in this much of it at most.
constexpr std::uint32_t kMaxScannedTagBytes = 1 << 20;

// Each byte carries 7 bits and its top bit is ignored, so bytes 00 00 02 01 give 2 << 7 | 1 = 257.
std::uint32_t SyncSafe(const std::uint8_t* p) {
  return (std::uint32_t(p[0] & 0x7F) << 21) | (std::uint32_t(p[1] & 0x7F) << 14) |
         (std::uint32_t(p[2] & 0x7F) << 7) | std::uint32_t(p[3] & 0x7F);
}

std::uint32_t BigEndian(const std::uint8_t* p) {
  return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) |
         std::uint32_t(p[3]);
}

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0)
      close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// Reads exactly `size` bytes at `offset` without moving the file position, and retries a read that
// a signal interrupted. It returns false on an error or when the file ends first.
bool ReadFully(int fd, void* data, std::size_t size, off_t offset) {
  auto* p = static_cast<std::uint8_t*>(data);
  while (size > 0) {
    const ssize_t n = pread(fd, p, size, offset);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    p += n;
    size -= static_cast<std::size_t>(n);
    offset += n;
  }
  return true;
}

// Where the text of the tag's TLEN frame lies in the file, and how long it is.
struct TextPlace {
  PlayLengthPatch found = PlayLengthPatch::kNoFrame;
  off_t offset = 0;
  std::size_t bytes = 0;
  std::string text;
};

TextPlace FindPlayLengthText(int fd) {
  TextPlace place;
  std::array<std::uint8_t, kHeaderBytes> header{};
  if (!ReadFully(fd, header.data(), header.size(), 0))
    return place;  // shorter than a tag header: no tag
  const std::uint8_t major = header[3];
  const std::uint8_t flags = header[5];
  if (std::memcmp(header.data(), "ID3", 3) != 0 || (major != 3 && major != 4))
    return place;
  if ((flags & 0xC0) != 0) {  // unsynchronisation or extended header
    place.found = PlayLengthPatch::kNotInPlace;
    return place;
  }

  // The declared size leaves out the header itself, hence the read at offset 10. A file shorter
  // than the clamped size fails the read and gives kFailed.
  const std::uint32_t tagBytes = std::min(SyncSafe(&header[6]), kMaxScannedTagBytes);
  std::vector<std::uint8_t> tag(tagBytes);
  if (!ReadFully(fd, tag.data(), tag.size(), kHeaderBytes)) {
    place.found = PlayLengthPatch::kFailed;
    return place;
  }

  std::size_t pos = 0;
  // A zero byte where a frame ID would start marks the padding after the last frame.
  while (tag.size() - pos >= kFrameHeaderBytes && tag[pos] != 0) {
    const std::uint8_t* frame = &tag[pos];
    // Version 4 frame sizes are synchsafe; version 3 sizes are plain big-endian.
    const std::uint32_t size = major == 4 ? SyncSafe(frame + 4) : BigEndian(frame + 4);
    if (size > tag.size() - pos - kFrameHeaderBytes)
      return place;  // a frame that claims more than the tag holds
    if (std::memcmp(frame, "TLEN", 4) == 0) {
      const std::uint8_t* body = frame + kFrameHeaderBytes;
      // The first body byte is the text encoding. Only 0 (ISO-8859-1) and 3 (UTF-8) keep one byte
      // per digit, so only these can be overwritten digit for digit. A frame with an empty body
      // counts as not in place.
      const bool eightBitText = size >= 1 && (body[0] == 0 || body[0] == 3);
      std::size_t textBytes = size >= 1 ? size - 1 : 0;
      // The text starts at body[1], so body[textBytes] is the last text byte. A text made only of
      // NULs ends with 0 bytes, which no number fits.
      while (textBytes > 0 && body[textBytes] == 0)  // a closing NUL is allowed
        --textBytes;
      place.found = eightBitText ? PlayLengthPatch::kPatched : PlayLengthPatch::kNotInPlace;
      // The + 1 skips the encoding byte, so the offset points at the first digit.
      place.offset = static_cast<off_t>(kHeaderBytes + pos + kFrameHeaderBytes + 1);
      place.bytes = textBytes;
      place.text.assign(reinterpret_cast<const char*>(body) + 1, textBytes);
      return place;
    }
    pos += kFrameHeaderBytes + size;
  }
  return place;
}

// `milliseconds` zero-padded to `width` digits; "" when it needs more.
std::string PaddedDigits(std::uint64_t milliseconds, std::size_t width) {
  // For example, 185000 at width 10 gives "0000185000". Any number at width 0 gives "", since even
  // "0" needs one digit.
  std::string digits = std::to_string(milliseconds);
  if (digits.size() > width)
    return {};
  return std::string(width - digits.size(), '0') + digits;
}

}  // namespace

bool PatchUnknownPlayLength(const std::string& path, std::uint64_t milliseconds) {
  Descriptor file(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (file.get() < 0)
    return false;
  const TextPlace place = FindPlayLengthText(file.get());
  // Only the exact ten-digit text for an unknown length qualifies, so the width here is always 10.
  if (place.found != PlayLengthPatch::kPatched || place.text != kUnknownPlayLengthText)
    return false;
  const std::string digits = PaddedDigits(milliseconds, place.bytes);
  return !digits.empty() && pwrite(file.get(), digits.data(), digits.size(), place.offset) ==
                                static_cast<ssize_t>(digits.size());
}

PlayLengthPatch PatchPlayLength(const std::string& path, std::uint64_t milliseconds) {
  Descriptor file(open(path.c_str(), O_RDWR | O_CLOEXEC));
  if (file.get() < 0)
    return PlayLengthPatch::kFailed;
  const TextPlace place = FindPlayLengthText(file.get());
  if (place.found != PlayLengthPatch::kPatched)
    return place.found;
  const std::string digits = PaddedDigits(milliseconds, place.bytes);
  // When the number has more digits than the frame holds, a tag writer has to enlarge the frame.
  if (digits.empty())
    return PlayLengthPatch::kNotInPlace;
  // When the digits are already the same, nothing is written, and an already patched file still
  // reports kPatched.
  if (digits == place.text)
    return PlayLengthPatch::kPatched;
  return pwrite(file.get(), digits.data(), digits.size(), place.offset) ==
                 static_cast<ssize_t>(digits.size())
             ? PlayLengthPatch::kPatched
             : PlayLengthPatch::kFailed;
}

}  // namespace sundrel
