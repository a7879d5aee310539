// Arbitrary bytes as "Cutter Pattern.ini": parsing must never crash or over-read, and a list
// that parses must write and read back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/jobs/pattern_file.h"
#include "app/jobs/utf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace sundrel;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const std::optional<std::vector<std::string>> patterns = ParsePatternList(bytes);
  if (!patterns)
    return 0;
  for (const std::string& pattern : *patterns) {
    if (pattern.find('\0') != std::string::npos || ValidUtf8(pattern) != pattern)
      std::abort();
  }
  if (ParsePatternList(SerializePatternList(*patterns)) != patterns)
    std::abort();
  return 0;
}
