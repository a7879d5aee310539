/*
 * Copies the text byte by byte, writing "\n" for each "\r" and skipping a "\n" that directly
 * follows one.
 */
#include "app/jobs/message_text.h"

namespace sundrel {

std::string MessageDisplayText(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r') {
      shown += text[i];
      continue;
    }
    shown += '\n';
    if (i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
  }
  return shown;
}

}  // namespace sundrel
