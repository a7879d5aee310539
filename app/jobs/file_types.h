// Which files the list takes: the audio types the "Filter" setting accepts, recognised by their
// extension whatever its letter case, and cue sheets.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace sundrel {

// The accepted extensions, upper case, in the order folders are searched: "MP1" (bit 1),
// "MP2" (bit 4), "MP3" (bit 2) of the "Filter" bit set.
std::vector<std::string> AcceptedExtensions(int filter);

// The extension of a file name, without its dot, in upper case ("" when there is none).
// Only ASCII letters change case.
std::string UpperExtension(const std::filesystem::path& path);

bool HasAcceptedExtension(const std::filesystem::path& path,
                          const std::vector<std::string>& acceptedExtensions);

// A ".cue" file, in any letter case.
bool IsCueSheetPath(const std::filesystem::path& path);

// ASCII upper case; other bytes (UTF-8 sequences) stay as they are.
std::string AsciiUpper(std::string_view text);

}  // namespace sundrel
