// Where the settings live and where outputs go by default, after the XDG base-directory and
// user-directory conventions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace sundrel {

// The user's home folder: $HOME, else the password database's entry for this user.
std::filesystem::path HomeFolder();

// The settings folder for the given $XDG_CONFIG_HOME and home folder: "<config>/Sundrel",
// where <config> is $XDG_CONFIG_HOME when it is an absolute path, else "<home>/.config".
std::filesystem::path SettingsFolderFor(const char* xdgConfigHome,
                                        const std::filesystem::path& home);

// SettingsFolderFor with this process's environment.
std::filesystem::path SettingsFolder();

// The default output folder, with a trailing "/": `musicFolder` (QueryXdgUserDir("MUSIC"),
// when it is an existing folder other than the home folder itself, which is the answer when
// no music folder is configured), else "<home>/Music" when it exists, else the home folder.
// Creates nothing.
std::string DefaultOutputFolderFor(const std::optional<std::string>& musicFolder,
                                   const std::filesystem::path& home);

// DefaultOutputFolderFor with QueryXdgUserDir("MUSIC") and this process's home folder.
std::string DefaultOutputFolder();

// The folder that the line `XDG_<name>_DIR="..."` of a user-dirs.dirs file names, read as
// xdg-user-dirs reads it: the value is in double quotes, a backslash takes the next
// character as it is, and it is "$HOME/<path>" (or "$HOME") under `home`, or an absolute
// path; blanks may surround the "=". Other forms and other lines are ignored, and the last
// line that names the folder counts. Nothing when none does.
std::optional<std::string> UserDirFromText(std::string_view text, std::string_view name,
                                           const std::filesystem::path& home);

// The user folder `name` ("MUSIC", "DESKTOP", ...) as "xdg-user-dir <name>" answers it, read
// from "<config>/user-dirs.dirs" (<config> as for SettingsFolderFor) without starting the
// tool: the folder the file names, else "<home>/Desktop" for DESKTOP and the home folder for
// any other.
std::optional<std::string> QueryXdgUserDir(const std::string& name);

}  // namespace sundrel
