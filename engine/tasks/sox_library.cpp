/*
 * Opens the libsox shared library at run time with dlopen, looks up the functions the converter
 * calls, runs sox_init and silences libsox's own output. SoxLibrary loads once per process through
 * call_once and gives every caller the same table, or null when loading failed; a failure is not
 * retried.
 */
#include "engine/tasks/sox_library.h"

#include <dlfcn.h>

#include <mutex>

namespace sundrel {

namespace {

template <typename Function>
bool Resolve(void* library, const char* name, Function& function) {
  // dlsym gives null for a missing symbol, which makes the lookup fail.
  function = reinterpret_cast<Function>(::dlsym(library, name));
  return function != nullptr;
}

// Null when the library or one of its functions is missing, or sox_init fails.
const SoxFunctions* Load() {
  void* library = ::dlopen(SUNDREL_SOX_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr)
    return nullptr;
  // Static, so the returned pointer outlives Load; it is written only inside call_once.
  static SoxFunctions functions{};
  decltype(&::sox_init) init = nullptr;
  decltype(&::sox_get_globals) globals = nullptr;
  const bool resolved =
      Resolve(library, "sox_init", init) && Resolve(library, "sox_get_globals", globals) &&
      Resolve(library, "sox_init_encodinginfo", functions.initEncodingInfo) &&
      Resolve(library, "sox_create_effects_chain", functions.createEffectsChain) &&
      Resolve(library, "sox_delete_effects_chain", functions.deleteEffectsChain) &&
      Resolve(library, "sox_create_effect", functions.createEffect) &&
      Resolve(library, "sox_effect_options", functions.effectOptions) &&
      Resolve(library, "sox_delete_effect", functions.deleteEffect) &&
      Resolve(library, "sox_add_effect", functions.addEffect) &&
      Resolve(library, "sox_find_effect", functions.findEffect) &&
      Resolve(library, "sox_flow_effects", functions.flowEffects);
  // The && chain stops at the first missing function, and the library is closed again on any
  // failure.
  if (!resolved || init() != SOX_SUCCESS) {
    ::dlclose(library);
    return nullptr;
  }
  // Failures reach the task's log through the caller; libsox prints nothing itself.
  globals()->verbosity = 0;
  return &functions;
}

}  // namespace

const SoxFunctions* SoxLibrary() {
  static std::once_flag once;
  static const SoxFunctions* loaded = nullptr;
  std::call_once(once, [] { loaded = Load(); });
  return loaded;
}

}  // namespace sundrel
