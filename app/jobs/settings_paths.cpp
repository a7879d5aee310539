/*
 * Works out the home folder, the settings folder and the default output folder from the
 * environment, the password database and the user-dirs.dirs file, and creates nothing. Each "For"
 * function takes its inputs as parameters, and its wrapper without arguments feeds it this
 * process's getenv results and HomeFolder(). QueryXdgUserDir looks for user-dirs.dirs in the
 * parent of the settings folder, lets UserDirFromText read it, and falls back the way xdg-user-dir
 * does. DefaultOutputFolder asks it for MUSIC.
 */
#include "app/jobs/settings_paths.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

namespace sundrel {

namespace {

// Adds "/" unless the text already ends with one, so an empty string becomes "/".
std::string WithTrailingSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/')
    folder += '/';
  return folder;
}

bool IsFolder(const std::filesystem::path& path) {
  // Uses the error_code overload, so a missing or unreadable path gives false instead of throwing.
  std::error_code ec;
  return std::filesystem::is_directory(path, ec);
}

}  // namespace

std::filesystem::path HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && *home != '\0')
    return home;
  // Holds the strings that getpwuid_r fills in; if it is too small the call fails and the function
  // falls through to "/".
  std::vector<char> buffer(16384);
  passwd entry{};
  passwd* found = nullptr;
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
      found != nullptr && found->pw_dir != nullptr && *found->pw_dir != '\0') {
    return found->pw_dir;
  }
  return "/";
}

std::filesystem::path SettingsFolderFor(const char* xdgConfigHome,
                                        const std::filesystem::path& home) {
  // The base-directory convention ignores a relative $XDG_CONFIG_HOME.
  if (xdgConfigHome != nullptr && *xdgConfigHome == '/') {
    // For example "/tmp/cfg" gives "/tmp/cfg/Sundrel", while an unset or relative value such as
    // "cfg" gives "<home>/.config/Sundrel".
    return std::filesystem::path(xdgConfigHome) / "Sundrel";
  }
  return home / ".config" / "Sundrel";
}

std::filesystem::path SettingsFolder() {
  return SettingsFolderFor(std::getenv("XDG_CONFIG_HOME"), HomeFolder());
}

std::string DefaultOutputFolderFor(const std::optional<std::string>& musicFolder,
                                   const std::filesystem::path& home) {
  if (musicFolder && !musicFolder->empty() && musicFolder->front() == '/' &&
      IsFolder(*musicFolder)) {
    std::error_code ec;
    // Rules out the home folder, which QueryXdgUserDir returns when MUSIC is not set, so that
    // "<home>/Music" is tried next. If the comparison itself errors, equivalent returns false and
    // the music folder is used.
    if (!std::filesystem::equivalent(*musicFolder, home, ec)) {
      return WithTrailingSlash(*musicFolder);
    }
  }
  if (IsFolder(home / "Music"))
    return WithTrailingSlash((home / "Music").string());
  return WithTrailingSlash(home.string());
}

std::string DefaultOutputFolder() {
  return DefaultOutputFolderFor(QueryXdgUserDir("MUSIC"), HomeFolder());
}

std::optional<std::string> UserDirFromText(std::string_view text, std::string_view name,
                                           const std::filesystem::path& home) {
  const auto skipBlanks = [](std::string_view& rest) {
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
      rest.remove_prefix(1);
  };
  const auto take = [](std::string_view& rest, std::string_view word) {
    if (rest.substr(0, word.size()) != word)
      return false;
    rest.remove_prefix(word.size());
    return true;
  };
  std::optional<std::string> found;
  while (!text.empty()) {
    // For a last line with no newline, find gives npos, and min clamps it to the text's size.
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view rest = text.substr(0, end);
    // Skips the newline as well, clamped so that the last line leaves the text empty and ends the
    // loop.
    text.remove_prefix(std::min(end + 1, text.size()));

    skipBlanks(rest);
    // Blanks are not allowed inside the key. With name "MUSIC", "XDG_MUSICX_DIR" fails at "_DIR"
    // because "X_DIR" remains.
    if (!take(rest, "XDG_") || !take(rest, name) || !take(rest, "_DIR"))
      continue;
    skipBlanks(rest);
    if (!take(rest, "="))
      continue;
    skipBlanks(rest);
    if (!take(rest, "\""))
      continue;
    std::string folder;
    // With home "/home/u", the value "$HOME/Music" becomes "/home/u/" here, and the loop below
    // appends "Music".
    if (take(rest, "$HOME/")) {
      folder = home.string() + "/";
    } else if (rest.substr(0, 6) == "$HOME\"") {
      folder = home.string();  // the home folder itself, as the shell reads it
      // Removes only "$HOME" and leaves the closing quote, so the copy loop adds nothing.
      rest.remove_prefix(5);
    } else if (rest.empty() || rest.front() != '/') {
      continue;
    }
    // Copies up to the first unescaped quote. Without a closing quote it takes the rest of the
    // line, and a backslash at the very end is kept as it is.
    for (std::size_t i = 0; i < rest.size() && rest[i] != '"'; ++i) {
      if (rest[i] == '\\' && i + 1 < rest.size())
        ++i;
      folder += rest[i];
    }
    // A later matching line overwrites an earlier one.
    found = std::move(folder);
  }
  return found;
}

std::optional<std::string> QueryXdgUserDir(const std::string& name) {
  const std::filesystem::path home = HomeFolder();
  const std::filesystem::path file =
      SettingsFolderFor(std::getenv("XDG_CONFIG_HOME"), home).parent_path() / "user-dirs.dirs";
  std::ifstream in(file, std::ios::binary);
  if (in) {
    std::string text(std::istreambuf_iterator<char>(in), {});
    if (std::optional<std::string> folder = UserDirFromText(text, name, home))
      return folder;
  }
  // Used when the file is missing or does not name the folder.
  return name == "DESKTOP" ? (home / "Desktop").string() : home.string();
}

}  // namespace sundrel
