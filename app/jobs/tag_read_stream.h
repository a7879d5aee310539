// TagLib's own file stream goes through stdio: every seek and tell of its tag search is a
// system call, and the list reads the tags of every file it loads. This stream reads the
// file the reader has already opened, with pread at a position kept here, and knows the
// length from the reader's stat: per file about a dozen fewer calls into the kernel.
// Read-only: every way of writing does nothing, as TagLib's read-only stream does.
#pragma once

#include <taglib/tiostream.h>

#include <cstdint>
#include <string>

namespace sundrel {

class CTagReadStream : public TagLib::IOStream {
 public:
  // Reads `fd` (not owned; it stays open while the stream is used), `length` bytes long.
  CTagReadStream(int fd, std::string name, std::int64_t length)
      : fd_(fd), name_(std::move(name)), length_(length) {}

  TagLib::FileName name() const override { return name_.c_str(); }
  TagLib::ByteVector readBlock(unsigned long length) override;
  void writeBlock(const TagLib::ByteVector&) override {}
  void insert(const TagLib::ByteVector&, unsigned long = 0, unsigned long = 0) override {}
  void removeBlock(unsigned long = 0, unsigned long = 0) override {}
  bool readOnly() const override { return true; }
  bool isOpen() const override { return fd_ >= 0; }
  void seek(long offset, Position p = Beginning) override;
  long tell() const override { return static_cast<long>(position_); }
  long length() override { return static_cast<long>(length_); }
  void truncate(long) override {}

 private:
  int fd_;
  std::string name_;
  std::int64_t length_;
  std::int64_t position_ = 0;
};

}  // namespace sundrel
