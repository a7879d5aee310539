#include "engine/mpa/tags.h"

#include "engine/mpa/ape_tag.h"
#include "engine/mpa/id3v1_tag.h"
#include "engine/mpa/id3v2_tag.h"
#include "engine/mpa/lyrics3_tag.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/musicmatch_tag.h"

namespace sundrel {

namespace {
using Finder = std::unique_ptr<CTag> (*)(CMPAStream*, bool, std::uint64_t, std::uint64_t);

template <class Tag>
std::unique_ptr<CTag> FindAs(CMPAStream* stream, bool appended, std::uint64_t begin,
                             std::uint64_t end) {
  return Tag::Find(stream, appended, begin, end);
}

// Order matters: an ID3v1 tag is always last in a file, and the others are tried again
// from the start each time one is peeled off the end.
constexpr Finder kAppendedFinders[] = {&FindAs<CID3V1Tag>, &FindAs<CMusicMatchTag>,
                                       &FindAs<CID3V2Tag>, &FindAs<CLyrics3Tag>, &FindAs<CAPETag>};
constexpr Finder kPrependedFinders[] = {&FindAs<CID3V2Tag>, &FindAs<CAPETag>};

// A locator's stream error means "no tag of this kind here"; the user is told why.
std::unique_ptr<CTag> TryFinder(Finder finder, CMPAStream* stream, bool appended,
                                std::uint64_t begin, std::uint64_t end, INoticePort* notice) {
  try {
    return finder(stream, appended, begin, end);
  } catch (const CMPAException& e) {
    if (notice != nullptr)
      notice->Notice("Error", e.GetErrorDescription());
    return nullptr;
  }
}

// Each found tag must shrink the audio range, so that the passes always end.
bool FitsAppended(const CTag& tag, std::uint64_t begin, std::uint64_t end) {
  return tag.GetLength() > 0 && tag.GetOffset() >= begin && tag.GetOffset() < end &&
         tag.GetLength() == end - tag.GetOffset();
}
bool FitsPrepended(const CTag& tag, std::uint64_t begin, std::uint64_t end) {
  return tag.GetLength() > 0 && tag.GetOffset() == begin && tag.GetLength() <= end - begin;
}
}  // namespace

CTags::CTags(CMPAStream* stream, INoticePort* notice) : end_(stream->GetSize()) {
  FindAppended(stream, notice);
  FindPrepended(stream, notice);
}

void CTags::FindAppended(CMPAStream* stream, INoticePort* notice) {
  bool found = true;
  while (found) {
    found = false;
    for (Finder finder : kAppendedFinders) {
      std::unique_ptr<CTag> tag = TryFinder(finder, stream, true, begin_, end_, notice);
      if (tag && FitsAppended(*tag, begin_, end_)) {
        end_ = tag->GetOffset();
        tags_.push_back(std::move(tag));
        found = true;
        break;
      }
    }
  }
}

void CTags::FindPrepended(CMPAStream* stream, INoticePort* notice) {
  bool found = true;
  while (found) {
    found = false;
    for (Finder finder : kPrependedFinders) {
      std::unique_ptr<CTag> tag = TryFinder(finder, stream, false, begin_, end_, notice);
      if (tag && FitsPrepended(*tag, begin_, end_)) {
        begin_ = tag->GetOffset() + tag->GetLength();
        tags_.push_back(std::move(tag));
        found = true;
        break;
      }
    }
  }
}

CTag* CTags::GetNextTag(std::size_t& index) const {
  if (index >= tags_.size())
    return nullptr;
  return tags_[index++].get();
}

}  // namespace sundrel
