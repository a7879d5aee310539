/*
 * Turns the "Filter" bit set into upper-case extensions, then tests a path by upper-casing its own
 * extension and looking it up there. Cue sheets are matched the same way against "CUE".
 */
#include "app/jobs/file_types.h"

#include <algorithm>

namespace sundrel {

// Push order fixes the folder search order, not the bit order: filter 6 (bits 4 and 2) gives
// {"MP2", "MP3"}, and filter 0 gives an empty list.
std::vector<std::string> AcceptedExtensions(int filter) {
  std::vector<std::string> extensions;
  if (filter & 1)
    extensions.push_back("MP1");
  if (filter & 4)
    extensions.push_back("MP2");
  if (filter & 2)
    extensions.push_back("MP3");
  return extensions;
}

std::string AsciiUpper(std::string_view text) {
  std::string upper(text);
  for (char& c : upper) {
    if (c >= 'a' && c <= 'z')
      c = static_cast<char>(c - 'a' + 'A');
  }
  return upper;
}

std::string UpperExtension(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  // extension() keeps the dot, so a bare "." (size 1) or no extension at all both give "".
  if (extension.size() < 2)
    return {};
  return AsciiUpper(std::string_view(extension).substr(1));
}

bool HasAcceptedExtension(const std::filesystem::path& path,
                          const std::vector<std::string>& acceptedExtensions) {
  const std::string extension = UpperExtension(path);
  // An empty extension never matches, even if the list held "".
  return !extension.empty() && std::find(acceptedExtensions.begin(), acceptedExtensions.end(),
                                         extension) != acceptedExtensions.end();
}

bool IsCueSheetPath(const std::filesystem::path& path) {
  return UpperExtension(path) == "CUE";
}

}  // namespace sundrel
