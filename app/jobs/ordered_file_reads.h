// Reading many files for the list on several threads: each file's properties come from
// reading its header, tags and (for "AccLen" or headerless files) its frames, which waits on
// the disk and the decoder as much as on the processor. Workers read a few files ahead while
// the calling thread takes the finished entries strictly in the files' order, so a folder
// or a multi-file drop lists the same rows, with the same progress texts and the same stop,
// as a one-by-one read, only sooner.
//
// Threads: `read` runs on the workers, each with a reader of its own; `turn`, `hand` and
// `goOn` on the calling thread only. Every worker has ended when ReadFilesInOrder returns or
// throws.
#pragma once

#include <filesystem>
#include <functional>
#include <span>

#include "app/jobs/file_info_reader.h"
#include "app/jobs/list_entry.h"

namespace sundrel {

// How many threads read files at once: the hardware threads, at most four (more readers
// only seek a disk harder), at least one.
unsigned FileReadThreads();

using FileEntryRead = std::function<CListEntry(CFileInfoReader&, const std::filesystem::path&)>;

struct OrderedReadCalls {
  FileEntryRead read;
  std::function<bool()> goOn;  // asked before each file's turn; no: nothing more is handed
  std::function<void(const std::filesystem::path&)> turn;  // the file whose entry is next
  std::function<void(CListEntry)> hand;                    // that entry
};

// For each file in order: asks `goOn`, tells `turn`, waits for the file's entry and calls
// `hand` with it. Up to `threads` workers read ahead, at most two files each beyond the one
// whose turn it is; entries read ahead of a stop are dropped. With one thread (or one file)
// the calling thread reads each file at its turn with `ownReader`. An exception thrown by
// `read` is thrown here at its file's turn. When no worker thread can be had, the calling
// thread reads the files itself.
void ReadFilesInOrder(std::span<const std::filesystem::path> files, unsigned threads,
                      CFileInfoReader& ownReader, const OrderedReadCalls& calls);

}  // namespace sundrel
