// libsox, mapped on first use: a process whose jobs never convert sample formats does not
// load it and its codec libraries (libgomp, libmagic, libpng, ...) at all, and does not pay
// for sox_init's format scan.
#pragma once

#include <sox.h>

namespace sundrel {

// The libsox functions the sample converter calls.
struct SoxFunctions {
  decltype(&::sox_init_encodinginfo) initEncodingInfo;
  decltype(&::sox_create_effects_chain) createEffectsChain;
  decltype(&::sox_delete_effects_chain) deleteEffectsChain;
  decltype(&::sox_create_effect) createEffect;
  decltype(&::sox_effect_options) effectOptions;
  decltype(&::sox_delete_effect) deleteEffect;
  decltype(&::sox_add_effect) addEffect;
  decltype(&::sox_find_effect) findEffect;
  decltype(&::sox_flow_effects) flowEffects;
};

// Loads libsox and initialises it (quietly) at the first call, once per process, from any
// thread; later calls return at once. Nothing when it cannot be loaded or initialised. The
// library is never unloaded or shut down while the process runs: tasks may still flow
// chains.
const SoxFunctions* SoxLibrary();

}  // namespace sundrel
