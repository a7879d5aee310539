// A file that a task reads from or writes to: an owned POSIX descriptor with 64-bit
// positioned reads and write-all semantics. Sources are only ever opened for reading.
#pragma once

#include <cstdint>
#include <string>

namespace sundrel {

class CTaskFile {
 public:
  CTaskFile() = default;
  // Adopts an open descriptor (closed with the object); `path` names it in messages.
  CTaskFile(int descriptor, std::string path);
  ~CTaskFile();
  CTaskFile(CTaskFile&& other) noexcept;
  CTaskFile& operator=(CTaskFile&& other) noexcept;
  CTaskFile(const CTaskFile&) = delete;
  CTaskFile& operator=(const CTaskFile&) = delete;

  // Each returns a closed object when opening fails; OpenError() then holds errno.
  static CTaskFile OpenForReading(const std::string& path);
  // Created when missing, truncated when present.
  static CTaskFile CreateForWriting(const std::string& path);
  // Created when missing; every write goes to the end.
  static CTaskFile OpenForAppending(const std::string& path);

  bool IsOpen() const { return descriptor_ >= 0; }
  int Descriptor() const { return descriptor_; }
  const std::string& Path() const { return path_; }
  int OpenError() const { return openError_; }

  // Reads up to `size` bytes at `offset` without moving the file position, retrying after
  // interruptions and partial reads. Returns the number of bytes read, fewer than `size`
  // only at the end of the file, or -1 on an error (errno set).
  std::int64_t ReadAt(void* data, std::uint64_t size, std::uint64_t offset);
  // Writes all `size` bytes at the current position, retrying after interruptions and
  // short writes. False on an error (errno set: ENOSPC, EIO, ...).
  bool WriteAll(const void* data, std::uint64_t size);
  // As WriteAll, at `offset`, without moving the file position.
  bool WriteAllAt(const void* data, std::uint64_t size, std::uint64_t offset);
  // Closes the descriptor; false when the system reports an error (a deferred write
  // failure, for example). Closing a closed object succeeds.
  bool Close();

 private:
  static CTaskFile Open(const std::string& path, int flags);
  // WriteAll at the current position (`offset` null) or at `*offset`.
  bool WriteAllFrom(const void* data, std::uint64_t size, const std::uint64_t* offset);

  int descriptor_ = -1;
  int openError_ = 0;
  std::string path_;
};

}  // namespace sundrel
