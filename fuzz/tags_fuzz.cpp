// Tag locators over arbitrary bytes: every tag must lie inside the file, on its side of
// the audio range, and the collection must finish.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/mpa/mpa_notice.h"
#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/tags.h"

namespace {
class SilentNotice : public sundrel::INoticePort {
 public:
  void Notice(const std::string&, const std::string&) override {}
};

void Check(bool condition) {
  if (!condition)
    __builtin_trap();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sundrel::CMPAMemoryStream stream(std::vector<std::uint8_t>(data, data + size), "fuzz.mp3");
  SilentNotice notice;
  try {
    sundrel::CTags tags(&stream, &notice);
    Check(tags.GetBegin() <= tags.GetEnd() && tags.GetEnd() <= size);
    std::size_t index = 0;
    while (sundrel::CTag* tag = tags.GetNextTag(index)) {
      Check(tag->GetLength() > 0 && tag->GetOffset() <= size &&
            tag->GetLength() <= size - tag->GetOffset());
      if (tag->IsAppended())
        Check(tag->GetOffset() >= tags.GetEnd());
      else
        Check(tag->GetOffset() + tag->GetLength() <= tags.GetBegin());
    }
    Check(index == tags.Count());
  } catch (const std::runtime_error&) {
    // an unrecognisable MusicMatch tag stops the opening of a file; anything else is a
    // fault and ends the run
  }
  return 0;
}
