// One tag found at the head or tail of an MPEG audio file: where it lies and what kind it
// is. Locators read only what they need to know this; the bytes are copied elsewhere.
#pragma once

#include <cstdint>
#include <string>

#include "engine/mpa/mpa_stream.h"

namespace sundrel {

class CTag {
 public:
  virtual ~CTag() = default;
  CTag(const CTag&) = delete;
  CTag& operator=(const CTag&) = delete;

  CMPAStream* GetStream() const { return stream_; }
  // First byte of the tag in the stream.
  std::uint64_t GetOffset() const { return offset_; }
  // Bytes of the whole tag (header and footer included).
  std::uint64_t GetLength() const { return length_; }
  // Found at the end of the audio data rather than before it.
  bool IsAppended() const { return appended_; }
  // major + minor * 0.1 + revision * 0.01 unless a kind says otherwise (ID3v2.4.0 is 2.4).
  float GetVersion() const { return version_; }
  // "ID3" (both ID3 kinds), "APE", "Lyrics3", "MM" or "LAME".
  const std::string& GetName() const { return name_; }

 protected:
  CTag(CMPAStream* stream, std::uint64_t offset, std::uint64_t length, bool appended, float version,
       std::string name)
      : stream_(stream),
        offset_(offset),
        length_(length),
        appended_(appended),
        version_(version),
        name_(std::move(name)) {}

  CMPAStream* stream_;  // not owned
  std::uint64_t offset_;
  std::uint64_t length_;
  bool appended_;
  float version_;
  std::string name_;
};

}  // namespace sundrel
