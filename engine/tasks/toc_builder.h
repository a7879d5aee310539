// Builds the 100-entry seek table (TOC) of a Xing header from the frames of an output as
// they are planned or walked, in a fixed amount of memory whatever the output's length.
//
// Entry i is trunc(256 * offset of frame floor(i * F / 100) / B), with F the output's audio
// frames and B its audio bytes, offsets counted from the first audio frame (the VBR frame
// itself is not counted).
//
// The builder keeps the byte offset of every s-th frame in a table of kSamples entries;
// when the table fills, every other entry is dropped and s doubles. Up to kSamples frames
// the table is therefore exact; beyond that, the offset of a frame between two kept ones
// is interpolated. At kSamples = 2048 the step is at most F / 1024 frames (about 0.1% of
// the output), far below the TOC's own resolution of 1/256 of the bytes, so an entry can
// differ from the exact one by at most 1 and only where the exact value lies next to a
// step. CBR outputs are exact at any length.
#pragma once

#include <array>
#include <cstdint>

namespace sundrel {

class CTocBuilder {
 public:
  static constexpr std::uint32_t kEntries = 100;
  static constexpr std::uint32_t kSamples = 2048;

  // Feeds the next audio frame of the output.
  void AddFrame(std::uint32_t frameLength);
  // Feeds `count` frames of the same length (a run of silent frames).
  void AddFrames(std::uint64_t count, std::uint32_t frameLength);
  // Feeds a run of frames whose lengths are not walked one by one: `count` frames that
  // take `bytes` bytes in all (a quick-mode section). Their offsets are spread evenly.
  void AddSpan(std::uint64_t count, std::uint64_t bytes);
  // Feeds bytes that belong to no frame (damage between two frames): they move every
  // later frame's offset.
  void Skip(std::uint64_t bytes) { bytes_ += bytes; }

  std::uint64_t Frames() const { return frames_; }
  std::uint64_t Bytes() const { return bytes_; }

  // Byte offset of audio frame `index` (0-based; exact or interpolated as described
  // above). Frames() gives Bytes().
  std::uint64_t OffsetOfFrame(std::uint64_t index) const;

  // The TOC for the frames fed so far (all zero when no byte was fed).
  std::array<std::uint8_t, kEntries> Build() const;

  void Reset() { *this = CTocBuilder(); }

 private:
  void Compact();

  std::array<std::uint64_t, kSamples> offsets_{};  // offset of frame k * step_
  std::uint32_t kept_ = 0;                         // entries of offsets_ in use
  std::uint64_t step_ = 1;
  std::uint64_t frames_ = 0;
  std::uint64_t bytes_ = 0;
};

}  // namespace sundrel
