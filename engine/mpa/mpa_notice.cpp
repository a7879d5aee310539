/*
 * Writes developer diagnostics to stderr, one line per call, only when the debug variable is set.
 */
#include "engine/mpa/mpa_notice.h"

#include <cstdio>
#include <cstdlib>

namespace sundrel {

void MPADebugOutput(std::string_view text) {
  // The variable is looked up once, on the first call; later changes to it go unnoticed.
  static const bool enabled = std::getenv("SUNDREL_MPA_DEBUG") != nullptr;
  if (enabled)
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}

}  // namespace sundrel
