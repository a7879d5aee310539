// VBR header finders over arbitrary bytes: a frame header is looked for at offset 0 and
// both finders read whatever follows it.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/mpa/lame_tag.h"
#include "engine/mpa/mpa_exception.h"
#include "engine/mpa/mpa_frame.h"
#include "engine/mpa/mpa_stream.h"
#include "engine/mpa/vbr_header.h"
#include "engine/mpa/xing_header.h"

namespace {
void Exercise(const sundrel::CVBRHeader& header, std::size_t size) {
  if (header.seekTable.size() != header.seekEntries || header.headerOffset >= size)
    __builtin_trap();
  volatile std::uint32_t sink = 0;
  for (float percent : {0.0f, 0.5f, 33.3f, 50.0f, 98.9f, 99.99f, 100.0f, 250.0f, -1.0f, NAN})
    sink = sink + header.SeekPosition(percent);
  if (const auto* xing = dynamic_cast<const sundrel::CXINGHeader*>(&header);
      xing != nullptr && xing->lameTag != nullptr)
    sink = sink + static_cast<std::uint32_t>(xing->lameTag->GetEncoder().size());
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  sundrel::CMPAMemoryStream stream(std::vector<std::uint8_t>(data, data + size), "fuzz.mp3");
  try {
    std::optional<sundrel::CMPAFrameRef> frame =
        sundrel::CMPAFrameRef::Find(stream, 0, {.checkNext = false, .exact = true});
    if (!frame)
      return 0;
    for (auto finder : {&sundrel::CVBRHeader::FindFixed, &sundrel::CVBRHeader::FindScanning}) {
      try {
        if (std::unique_ptr<sundrel::CVBRHeader> header = finder(*frame))
          Exercise(*header, size);
      } catch (const sundrel::CMPAException&) {
        // a header cut short by the end of the data
      }
    }
  } catch (const sundrel::CMPAException&) {
    // read errors of the frame search; anything else is a fault and ends the run
  }
  return 0;
}
