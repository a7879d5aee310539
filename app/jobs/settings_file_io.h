// Reading and writing the settings files: bounded reads, and writes that replace a file in
// one step, so that a crash or a full disk never leaves half a settings file behind.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace sundrel {

enum class ReadResult { kRead, kMissing, kFailed };

// Reads the whole of `path` into `bytes`. A file larger than `maxBytes` counts as a failure
// (settings files are small; a huge one is not a settings file). `error` receives the reason
// of a failure.
ReadResult ReadSmallFile(const std::filesystem::path& path, std::uint64_t maxBytes,
                         std::string& bytes, std::string& error);

// Writes `bytes` to a temporary file in the folder of `path`, flushes it to the disk and
// renames it over `path`. When `path` is a symbolic link, the file it points to is replaced.
// The new file keeps the permissions of the one it replaces. On failure `path` is unchanged,
// the temporary file is removed and `error` says why.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                           std::string& error);

}  // namespace sundrel
