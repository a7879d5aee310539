// libmpg123 wants one library-wide initialisation before the first handle is made. Every
// decoder of the program (the lossy pipeline, the amplitude scan, the file loader) calls
// this first; only the first call does the work, whatever thread makes it.
#pragma once

namespace sundrel {

// Initialises libmpg123 once per process; later calls return at once. Thread-safe. The
// library is never released while the process runs: tasks may still hold handles.
// Returns false when the library refused to initialise (then no handle can be made).
bool EnsureMpg123Initialized();

}  // namespace sundrel
