// The tags of one file and the audio range they leave: every tag is located once, when
// the collection is built, by trying each kind's locator at the tail and then at the head.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/mpa/mpa_notice.h"
#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tag.h"

namespace sundrel {

class CTags {
 public:
  // Locates every tag of `stream` (not owned; it must outlive the collection). A damaged
  // tag that a locator reports as a CMPAException is told to `notice` (caption "Error")
  // and that locator counts as having found nothing. A MusicMatch tag whose layout cannot
  // be recognised throws std::runtime_error. Other CMPAExceptions do not leave here.
  explicit CTags(CMPAStream* stream, INoticePort* notice = nullptr);

  // First byte of audio data (after the leading tags).
  std::uint64_t GetBegin() const { return begin_; }
  // One past the last byte of audio data (where the trailing tags start).
  std::uint64_t GetEnd() const { return end_; }

  // The tag at `index`, then `index` is incremented; nullptr once past the last tag. Tags
  // come in the order they were found: trailing ones (from the end inwards), then leading
  // ones (from the start onwards).
  CTag* GetNextTag(std::size_t& index) const;
  std::size_t Count() const { return tags_.size(); }

 private:
  void FindAppended(CMPAStream* stream, INoticePort* notice);
  void FindPrepended(CMPAStream* stream, INoticePort* notice);

  std::vector<std::unique_ptr<CTag>> tags_;
  std::uint64_t begin_ = 0;
  std::uint64_t end_ = 0;
};

}  // namespace sundrel
