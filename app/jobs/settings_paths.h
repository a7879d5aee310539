// Where the settings live and where outputs go by default, after the XDG base-directory and
// user-directory conventions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace sundrel {

// The user's home folder: $HOME, else the password database's entry for this user.
std::filesystem::path HomeFolder();

// The settings folder for the given $XDG_CONFIG_HOME and home folder: "<config>/Sundrel",
// where <config> is $XDG_CONFIG_HOME when it is an absolute path, else "<home>/.config".
std::filesystem::path SettingsFolderFor(const char* xdgConfigHome,
                                        const std::filesystem::path& home);

// SettingsFolderFor with this process's environment.
std::filesystem::path SettingsFolder();

// The default output folder, with a trailing "/": `musicFolder` (the answer of
// "xdg-user-dir MUSIC", when it is an existing folder other than the home folder itself,
// which is what the tool answers when no music folder is configured), else "<home>/Music"
// when it exists, else the home folder. Creates nothing.
std::string DefaultOutputFolderFor(const std::optional<std::string>& musicFolder,
                                   const std::filesystem::path& home);

// DefaultOutputFolderFor with the answer of "xdg-user-dir MUSIC" (run without a shell; no
// answer when the tool is missing or fails) and this process's home folder.
std::string DefaultOutputFolder();

// Runs "xdg-user-dir <name>" and returns its first output line, or nothing.
std::optional<std::string> QueryXdgUserDir(const std::string& name);

}  // namespace sundrel
