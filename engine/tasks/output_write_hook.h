// A test seam: an observer called after every write into an output (a file of a task, a
// kernel copy into one, a chunk fed to the encoder), on the writing thread. Null (the
// default) calls nothing. Only sundrel-cli's fault-test seam sets it (cli/test_seam.h).
#pragma once

namespace sundrel {

void SetOutputWriteObserver(void (*observer)());
// Calls the observer, if one is set.
void NoteOutputWrite();

}  // namespace sundrel
